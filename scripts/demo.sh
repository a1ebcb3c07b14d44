#!/usr/bin/env bash
# Builds kelvora, converts the real COADS climatology as it is stored, on its own 2-degree grid,
# and draws July's sea-surface temperature with GrADS.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" grads python3
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" >/dev/null

# Debian's ferret-datasets package holds the COADS climatology: seven monthly fields on a 2-degree
# grid from 21 E. It is kept in build/realdata.
echo "== COADS climatology from Debian's ferret-datasets"
mkdir -p "$root/build/realdata"
data=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import fixtures; print(fixtures.datasets(sys.argv[2]))' \
  "$root/tests/realdata" "$root/build/realdata")

work="$root/work/demo"
mkdir -p "$work"
cd "$work"
rm -f oskcoads.dat oskcoads.ctl map.png
cp "$data/coads_climatology.cdf" coads.nc
echo "== kelvora -v -s coads.nc (in $work)"
"$root/build/kelvora" -v -s coads.nc
grads -blc "run $root/scripts/grads/map.gs map.png" >grads.log 2>&1
# GrADS exits 0 even when it cannot open the data set or draw: look at what it left.
if [ ! -s map.png ] || grep -qiE 'error|not found|cannot' grads.log; then
  echo "demo: GrADS drew no map; its log ($work/grads.log):" >&2
  cat grads.log >&2
  exit 1
fi

echo "== Wrote, in $work:"
echo "  coads.nc      the COADS climatology as Debian ships it (7 fields, 12 months, 2 degrees)"
echo "  oskcoads.dat  $(stat -c %s oskcoads.dat) bytes: 12 months x 7 fields x 90 rows x 180 columns of 4-byte floats"
echo "  oskcoads.ctl  the GrADS descriptor:"
sed 's/^/                  /' oskcoads.ctl
echo "  map.png       the July sea-surface temperature, drawn by GrADS"
