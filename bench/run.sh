#!/usr/bin/env bash
# Benchmarks kelvora against ncks -b, cp and ncdump on every input layout, and its peak memory.
#
#   bench/run.sh [--results FILE] [--rounds N] [--build DIR]
#
# Builds kelvora (Release) in DIR (default build-bench), makes its inputs in DIR/bench-work with the
# sample maker and nccopy, prints one table and writes it to FILE (default DIR/bench-results.md).
# Nothing in the source tree changes unless FILE lies in it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

build="$root/build-bench"
results=""
rounds="${ROUNDS:-15}"
while [ $# -gt 0 ]; do
  case "$1" in
    --results) results="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: bench/run.sh [--results FILE] [--rounds N] [--build DIR]" >&2; exit 1 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
results=$(realpath -m "${results:-$build/bench-results.md}")

ensure_packages "${BUILD_PACKAGES[@]}" nco netcdf-bin time python3 python3-numpy
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work="$build/bench-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
/usr/bin/python3 "$root/bench/compare.py" --kelvora "$build/kelvora" \
  --sample-maker "$build/kelvora-sample" --results "$results" --rounds "$rounds"
