#!/usr/bin/env bash
# Sets up, builds every target with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; then builds the fuzz targets with clang and runs each over
# its corpus (scripts/fuzz-check.sh). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build-test}
# Unity batches and no debug information keep the build within minutes on two
# cores; build by hand with debug information to step through a failure.
# The benchmarks are built by hand in a release build; the test build leaves them out.
echo "test: configuring $BUILD (sanitizer build)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DTINDRAL_SANITIZE=ON \
  -DTINDRAL_UNITY=ON -DTINDRAL_BENCH=OFF
echo "test: building every program and test into $BUILD (minutes on the first build, silent between lines)"
cmake --build "$BUILD"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
echo "test: running the tests"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
echo "test: building and running the fuzz targets"
bash scripts/fuzz-check.sh
