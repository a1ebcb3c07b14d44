#!/usr/bin/env bash
# Fuzzes the command-line stage with libFuzzer for SECONDS (default 60), from the seed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

seconds=${1:-60}
ensure_packages cmake make
ensure_fuzzer_runtime
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON \
  -DKELVORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)" >/dev/null

# New inputs go to a scratch corpus; the committed seeds stay as they are.
corpus="$root/build-fuzz/corpus"
mkdir -p "$corpus"
log="$root/build-fuzz/fuzz.log"
if "$root/build-fuzz/kelvora_fuzz_cli" -max_total_time="$seconds" -max_len=512 \
    -artifact_prefix="$root/build-fuzz/" "$corpus" "$root/fuzz/corpus" >"$log" 2>&1; then
  grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1
  echo "fuzzing: ${seconds}s, no failure (log: $log)"
else
  grep -v -E 'invalid option|requires an argument' "$log" | tail -40
  echo "fuzzing found a failure; the input is in $root/build-fuzz/" >&2
  exit 1
fi
