#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds the whole tree and runs
# every test; then builds the platform layers and the engine once more under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs their tests; then
# builds the fuzz targets and runs each for a few seconds, so they keep
# building and running. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VELODAR_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

JOBS="${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox}"

echo "== full build and tests"
# The programs link as a whole, so two definitions of one class in a program
# fail the build (VELODAR_ODR_CHECK, cmake/Velodar.cmake).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELODAR_WERROR=ON -DVELODAR_ODR_CHECK=ON
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 300

echo "== engine under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELODAR_ENGINE_ONLY=ON \
      -DVELODAR_SANITIZE=ON -DVELODAR_WERROR=ON -DVELODAR_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 300

echo "== fuzz targets, a few seconds each"
# Only what the targets need is built (scripts/fuzz.sh); a crash or
# sanitizer report fails the stage and is kept under build-fuzz/artifacts.
FUZZ_BUILD=build-fuzz FUZZ_JOBS=4 bash scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
