#!/usr/bin/env bash
# Benchmarks kelvora against ncks -b, cp and ncdump on every input layout, and its peak memory.
#
#   bench/run.sh [--results FILE] [--rounds N] [--build DIR] [--large [--large-rounds N] [--tiny]]
#   bench/run.sh --in-place [--rounds N] [--build DIR] [--results FILE] [--tiny]
#
# Builds kelvora (Release) in DIR (default build-bench), makes its inputs in DIR/bench-work with the
# sample maker and nccopy, prints one table and writes it to FILE (default DIR/bench-results.md).
# Nothing in the source tree changes unless FILE lies in it.
#
# --large adds the rows of reanalysis-sized fields (a 0.25° hourly month classic and deflated, a
# 1/12° grid, a 500 MB chunk to a file and to a pipe, 50 inputs into one data set, chunks across
# levels) against ncks, CDO, Python's netCDF4 and xarray, cp, cat and the time zlib takes to
# inflate every chunk once; medians of N rounds (default 3). On 15 cores they take about 15 minutes
# (most of it the peers'), their inputs 2 minutes more the first time; the inputs
# (5.7 GB) are kept in DIR/bench-large for later runs, and the outputs need 9.3 GB more while they
# run. --tiny runs them on inputs a tenth as wide, in minutes, to try the script.
#
# --in-place runs only the rows of a descriptor over the inputs in place (bench/in_place.py):
# kelvora --in-place on the 0.25° hourly month (the large rows' inputs, made where missing) and
# on 50 deflated yearly inputs, against the converting run and `cdo gradsdes`; medians of N rounds
# (default 5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

build="$root/build-bench"
results=""
rounds="${ROUNDS:-15}"
large=()
in_place=""
in_place_rounds=5
in_place_tiny=()
while [ $# -gt 0 ]; do
  case "$1" in
    --results) results="$2"; shift 2 ;;
    --rounds) rounds="$2"; in_place_rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --large) large+=(--large); shift ;;
    --large-rounds) large+=(--large-rounds "$2"); shift 2 ;;
    --tiny) large+=(--large-tiny); in_place_tiny=(--tiny); shift ;;
    --in-place) in_place=yes; shift ;;
    *) echo "usage: bench/run.sh [--results FILE] [--rounds N] [--build DIR]" \
         "[--large [--large-rounds N] [--tiny]] [--in-place]" >&2; exit 1 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
results=$(realpath -m "${results:-$build/bench-results.md}")

# The peers, GNU time, Python's netCDF4 (which makes the 0.25° inputs) and the headers of the
# inflate counter and the inflate floor; CDO and xarray are peers of the large rows.
ensure_packages "${BUILD_PACKAGES[@]}" nco netcdf-bin time strace python3 python3-numpy python3-netcdf4 \
  gcc libc6-dev zlib1g-dev libhdf5-dev
[ ${#large[@]} -eq 0 ] || ensure_packages cdo python3-xarray
[ -z "$in_place" ] || ensure_packages cdo
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
# The inflate counter, preloaded into each measured kelvora run, and the inflate floor.
cc -O2 -Wall -shared -fPIC -o "$build/inflate_count.so" "$root/bench/inflate_count.c" -ldl
# shellcheck disable=SC2046
cc -O2 -Wall -o "$build/inflate_chunks" "$root/bench/inflate_chunks.c" \
  $(pkg-config --cflags --libs hdf5 libdeflate) -lz
# The start-up floor: the least a conversion of a small file through the netCDF library does.
# shellcheck disable=SC2046
cc -O2 -Wall -o "$build/startup_floor" "$root/bench/startup_floor.c" \
  $(pkg-config --cflags --libs netcdf)

if [ -n "$in_place" ]; then
  exec /usr/bin/python3 "$root/bench/in_place.py" --kelvora "$build/kelvora" \
    --results "$results" --rounds "$in_place_rounds" --inflate-count "$build/inflate_count.so" \
    --large-folder "$build/bench-large" ${in_place_tiny[@]+"${in_place_tiny[@]}"}
fi

work="$build/bench-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
/usr/bin/python3 "$root/bench/compare.py" --kelvora "$build/kelvora" \
  --sample-maker "$build/kelvora-sample" --results "$results" --rounds "$rounds" \
  --inflate-count "$build/inflate_count.so" --inflate-floor "$build/inflate_chunks" \
  --startup-floor "$build/startup_floor" \
  --python-peers "$root/bench/python_peers.py" --large-folder "$build/bench-large" \
  ${large[@]+"${large[@]}"}
