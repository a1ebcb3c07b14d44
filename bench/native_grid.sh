#!/usr/bin/env bash
# Times the native i and j of a PDEF BILIN: a curvilinear grid of 1000 x 1000 points shown on
# 1440 x 720 (the goal: under a second), and a Lambert grid of the same size through PROJ.
#
#   bench/native_grid.sh [--rounds N] [--build DIR]
#
# Builds the benchmark (Release) in DIR (default build-bench) and prints one line for each grid.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

build="$root/build-bench"
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: bench/native_grid.sh [--rounds N] [--build DIR]" >&2; exit 1 ;;
  esac
done
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvora-native-grid-bench >/dev/null
"$build/kelvora-native-grid-bench" "$rounds"
