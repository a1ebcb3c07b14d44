#!/usr/bin/env bash
# Fuzzes with libFuzzer for SECONDS in all (default 60), shared by the four targets: the command
# line, from the committed seeds; an input file on its whole way through the reader, from seeds
# that a tool writes (small sound files and the hostile headers the reader refuses); the calendar
# arithmetic, from nothing; and a time coordinate's decoding, from the committed seeds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

seconds=${1:-60}
ensure_packages "${BUILD_PACKAGES[@]}"
ensure_fuzzer_runtime
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON \
  -DKELVORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

rm -rf "$build/input-seeds"
mkdir -p "$build/input-seeds"
"$build/kelvora_fuzz_seeds" "$build/input-seeds"

# fuzz TARGET SECONDS MAX_LEN SEEDS: new inputs go to a scratch corpus; the seeds stay as they are.
fuzz() {
  local target=$1 time=$2 max_len=$3 seeds=$4
  local corpus="$build/corpus-$target" log="$build/fuzz-$target.log"
  mkdir -p "$corpus"
  if TMPDIR="$build" LSAN_OPTIONS="suppressions=$root/fuzz/lsan-suppressions.txt" \
      "$build/kelvora_fuzz_$target" -max_total_time="$time" -max_len="$max_len" -timeout=10 \
      -artifact_prefix="$build/$target-" "$corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1
    echo "fuzzing $target: ${time}s, no failure (log: $log)"
  else
    grep -v -E 'invalid option|requires an argument|unrecognized option' "$log" | tail -40
    echo "fuzzing $target found a failure; the input is in $build/$target-*" >&2
    exit 1
  fi
}
mkdir -p "$build/no-seeds"
share=$(( (seconds + 3) / 4 ))
fuzz cli "$share" 512 "$root/fuzz/corpus"
fuzz input "$share" 4096 "$build/input-seeds"
fuzz dates "$share" 64 "$build/no-seeds"
fuzz time_axis "$share" 1024 "$root/fuzz/time-axis-corpus"
