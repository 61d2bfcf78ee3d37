#!/usr/bin/env bash
# Sets up and builds the sanitizer test build (AddressSanitizer and
# UndefinedBehaviorSanitizer, clang) into build-test/ (BUILD_DIR), the one
# configuration that the tests, the gallery and the playthroughs share:
#
#   scripts/build-test.sh [TARGET...]     no target: every program and test
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build-test}
# Unity batches and no debug information keep the build within minutes on two
# cores; build by hand with debug information to step through a failure.
# The benchmarks are built by hand in a release build; the test build leaves them out.
# The runner's and the game's code, where the tests spend their time, is built
# at -O1; the tests themselves at -O0.
# clang compiles the test build in half the CPU time g++ takes (the release
# build of scripts/run.sh stays g++'s; both compilers build warning-clean).
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$BUILD/CMakeCache.txt"; then
  echo "build-test: $BUILD was configured with another compiler; configuring it afresh"
  rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
echo "build-test: configuring $BUILD (sanitizer build, clang)"
# The runner's library carries libFuzzer's edge counters (a byte increment per
# branch; fuzz/CMakeLists.txt), so that the fuzz targets link against it here
# instead of a fuzz build compiling the whole runner a second time.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DTINDRAL_SANITIZE=ON \
  -DTINDRAL_UNITY=ON -DTINDRAL_BENCH=OFF -DTINDRAL_CORE_OPT=-O1 -DTINDRAL_FUZZ=ON >/dev/null
if [ $# -eq 0 ]; then
  echo "build-test: building every program and test into $BUILD (minutes on the first build, silent between lines)"
  cmake --build "$BUILD"
else
  echo "build-test: building $* into $BUILD (minutes on the first build, silent between lines)"
  cmake --build "$BUILD" --target "$@"
fi
