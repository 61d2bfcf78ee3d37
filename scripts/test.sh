#!/usr/bin/env bash
# Sets up, builds every target with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; builds the fuzz targets with clang and runs each over its
# corpus (scripts/fuzz-check.sh); checks that every source compiles alone
# (scripts/syntax-check.py). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-test}
bash scripts/build-test.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
# The cores a test leaves idle (waits, the last long programs) go to the fuzz
# build and to the check that every batched source compiles alone, at the
# lowest priority so that no test is slowed; both are waited for below.
background=()
trap 'for p in "${background[@]}"; do kill -- "-$p" 2>/dev/null || true; done' EXIT
echo "test: building the fuzz targets and checking every source alone, in the background"
FUZZ_BUILD_DIR=$BUILD FUZZ_CONFIGURED=1 setsid nice -n 19 bash scripts/fuzz-check.sh --build-only >"$BUILD/fuzz-build.log" 2>&1 &
fuzz_build=$!
background+=("$fuzz_build")
setsid nice -n 19 python3 scripts/syntax-check.py "$BUILD" >"$BUILD/syntax-check.log" 2>&1 &
syntax_check=$!
background+=("$syntax_check")
echo "test: running the tests"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
echo "test: running the fuzz targets"
wait "$fuzz_build" || { cat "$BUILD/fuzz-build.log"; echo "test: the fuzz build failed" >&2; exit 1; }
FUZZ_BUILD_DIR=$BUILD FUZZ_CONFIGURED=1 bash scripts/fuzz-check.sh
wait "$syntax_check" || { cat "$BUILD/syntax-check.log"; exit 1; }
tail -n 1 "$BUILD/syntax-check.log"
