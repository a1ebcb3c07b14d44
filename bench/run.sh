#!/usr/bin/env bash
# Times kelvora against ncks -b, ncdump and cp, measures its peak memory, and writes bench/results.md.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" nco netcdf-bin time python3
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" >/dev/null

work="$root/bench/work"
mkdir -p "$work"
cd "$work"
[ -f weekly.nc ] || "$root/build/kelvora-sample" -w -p weekly.nc
[ -f monthly.nc ] || "$root/build/kelvora-sample" -p monthly.nc
for k in $(seq 1 50); do ln -sf weekly.nc "f$k.nc"; done

python3 "$root/bench/compare.py" --kelvora "$root/build/kelvora" --results "$root/bench/results.md" \
  --rounds "${ROUNDS:-15}"
