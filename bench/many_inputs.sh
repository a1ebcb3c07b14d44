#!/usr/bin/env bash
# Times kelvora over thousands of daily inputs under ulimit -n 256 (one data file, a data file a
# period, a pipe, and a run that keeps every period), against a tenth of them, and the identity a
# stamp takes of large inputs against reading every byte.
#
#   bench/many_inputs.sh [--inputs N] [--open-files N] [--rounds N] [--build DIR]
#
# Builds kelvora (Release) in DIR (default build-bench); makes its inputs once in
# DIR/bench-many (N daily files, 210 MB for 5000, and 12 of 126 MB) and keeps them, beside the
# outputs of its runs (as much again); prints one table.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

build="$root/build-bench"
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --inputs | --open-files | --rounds) options+=("$1" "$2"); shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: bench/many_inputs.sh [--inputs N] [--open-files N] [--rounds N]" \
         "[--build DIR]" >&2; exit 1 ;;
  esac
done
ensure_packages "${BUILD_PACKAGES[@]}" time python3 python3-numpy python3-netcdf4
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvora >/dev/null
/usr/bin/python3 "$root/bench/many_inputs.py" --kelvora "$build/kelvora" \
  --work "$build/bench-many" ${options[@]+"${options[@]}"}
