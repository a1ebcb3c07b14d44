#!/usr/bin/env bash
# Builds kelvora, makes a sample climatology, converts it and draws the result with GrADS.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" grads
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" >/dev/null

work="$root/work/demo"
mkdir -p "$work"
cd "$work"
"$root/build/kelvora-sample" sst.nc
echo "== kelvora -v -s sst.nc (in $work)"
"$root/build/kelvora" -v -s sst.nc
grads -blc "run $root/scripts/grads/map.gs map.png" >grads.log

echo "== Wrote, in $work:"
echo "  sst.nc        the sample: a monthly sea-surface temperature, -1e10 over land"
echo "  oskcoads.dat  $(stat -c %s oskcoads.dat) bytes: 12 months x 360 rows x 720 columns of 4-byte floats"
echo "  oskcoads.ctl  the GrADS descriptor:"
sed 's/^/                  /' oskcoads.ctl
echo "  map.png       the July field, drawn by GrADS"
