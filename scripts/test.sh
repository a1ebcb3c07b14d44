#!/usr/bin/env bash
# Installs what the project and its tests need, builds, and runs the whole suite (also under the
# address and undefined-behaviour sanitizers, and the command-line fuzzer for FUZZ_SECONDS).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${REALDATA_PACKAGES[@]}" "${FIXTURE_PACKAGES[@]}" libgtest-dev \
  grads man-db nco proj-bin
ensure_fuzzer_runtime
jobs=$(nproc)

echo "== Release build and tests"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=ON >/dev/null
cmake --build "$root/build-test" -j "$jobs" >/dev/null
(cd "$root/build-test" && ctest -j "$jobs" --output-on-failure)

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The real-data inputs made by the Release run serve this run too.
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON -DKELVORA_TESTS=ON \
  -DKELVORA_REALDATA_CACHE="$root/build-test/realdata" >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs" >/dev/null
(cd "$root/build-sanitize" && ctest -j "$jobs" --output-on-failure)

echo "== Command-line fuzzer"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
