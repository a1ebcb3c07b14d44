#!/usr/bin/env bash
# Builds kelvora, puts the real COADS sea-surface temperature on its grid, converts it and draws
# July with GrADS.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" grads cdo python3
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" >/dev/null

# Debian's ferret-datasets package holds the COADS climatology (monthly, on a 2-degree grid); CDO
# puts its SST on the half-degree grid with docs/kelvora-grid.txt. Both stay in build/realdata.
echo "== COADS SST on the half-degree grid (cdo remapbil,docs/kelvora-grid.txt)"
sst=$(/usr/bin/python3 "$root/tests/realdata/fixtures.py" "$root/build/realdata" coads_sst)

work="$root/work/demo"
mkdir -p "$work"
cd "$work"
rm -f oskcoads.dat oskcoads.ctl map.png
cp "$sst" sst.nc
echo "== kelvora -v -s --var SST --time TIME sst.nc (in $work)"
"$root/build/kelvora" -v -s --var SST --time TIME sst.nc
grads -blc "run $root/scripts/grads/map.gs map.png" >grads.log 2>&1
# GrADS exits 0 even when it cannot open the data set or draw: look at what it left.
if [ ! -s map.png ] || grep -qiE 'error|not found|cannot' grads.log; then
  echo "demo: GrADS drew no map; its log ($work/grads.log):" >&2
  cat grads.log >&2
  exit 1
fi

echo "== Wrote, in $work:"
echo "  sst.nc        COADS SST, monthly, put on the half-degree grid by CDO (gaps: -1e34)"
echo "  oskcoads.dat  $(stat -c %s oskcoads.dat) bytes: 12 months x 360 rows x 720 columns of 4-byte floats"
echo "  oskcoads.ctl  the GrADS descriptor:"
sed 's/^/                  /' oskcoads.ctl
echo "  map.png       the July field, drawn by GrADS"
