# Shared by the scripts: the project's root and the installation of Debian packages.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_packages PACKAGE...: installs whichever are missing when run as root; otherwise prints the
# exact apt-get line and stops.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}

# PROJ places native grids on the earth; nanoflann (header-only) finds the cells of curvilinear ones;
# deflated chunks are read through HDF5 and inflated by libdeflate.
BUILD_PACKAGES=(g++ cmake make pkg-config libnetcdf-dev libudunits2-dev libproj-dev libnanoflann-dev
  libhdf5-dev libdeflate-dev)
# The real-data inputs are made with CDO and decoded for reference by Python's netCDF4; the dates
# GrADS shows are checked against cftime's.
REALDATA_PACKAGES=(cdo python3-numpy python3-netcdf4 python3-cftime)
# The tests build their small netCDF fixtures from CDL text with ncgen.
FIXTURE_PACKAGES=(netcdf-bin)

# ensure_fuzzer_runtime: clang and the libFuzzer runtime of whichever clang that is. The runtime's
# package is named after clang's version, so ask clang where it looks rather than naming one.
ensure_fuzzer_runtime() {
  ensure_packages clang
  local runtime
  runtime="$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a"
  [ -f "$runtime" ] || ensure_packages libclang-rt-dev
}
