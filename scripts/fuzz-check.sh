#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs each for a fixed number of runs from a fixed seed, starting
# from its committed corpus in fuzz/corpus/. A crash, a sanitizer report, a leak,
# a timeout or running out of memory fails the run and leaves the input in the
# folder printed. The committed corpus is only read.
#   scripts/fuzz-check.sh [--build-only]   (--build-only: build, run nothing)
#   FUZZ_BUILD_DIR   build folder (build-fuzz: a fuzz build of its own, whose
#                    runner library carries libFuzzer's whole instrumentation,
#                    comparisons too; the one for long runs by hand)
#   FUZZ_CONFIGURED  1: FUZZ_BUILD_DIR is already configured with -DTINDRAL_FUZZ=ON
#                    and built as it is (the test command's own build, whose
#                    runner library carries edge counters only)
#   FUZZ_RUNS_SCALE  multiplies every run count (1), for longer runs by hand
#   FUZZ_JOBS        targets run side by side (the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SCALE=${FUZZ_RUNS_SCALE:-1}
JOBS=${FUZZ_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null; then
  echo "fuzz-check: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if [ "${FUZZ_CONFIGURED:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 \
    -DTINDRAL_FUZZ=ON -DTINDRAL_SANITIZE=ON -DTINDRAL_TESTS=OFF -DTINDRAL_UNITY=ON -DTINDRAL_BENCH=OFF >/dev/null
elif ! grep -q '^TINDRAL_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz-check: $BUILD is not configured with -DTINDRAL_FUZZ=ON" >&2
  exit 1
fi
cmake --build "$BUILD" --target fuzz_targets
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

OUT=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-check.XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# target, corpus folder, runs (the corpus' own inputs count among the runs),
# the longest first so that the cores finish together.
TARGETS=(
  "InputFuzz input 20000"
  "DSTextFuzz dstext 20000"
  "ByteCodeFuzz bytecode 20000"
  "NetFrameFuzz netframe 3000"
  "DebugLinkFuzz debuglink 3000"
  "ShaderFuzz shader 200"
  "JsonFuzz json 4000"
  "ScriptFuzz script 1500"
  "ParticleFuzz particles 2000"
  "ContainerFuzz container 5000"
  "HttpFuzz http 2000"
  "InstanceFuzz instance 3000"
  "SaveGameFuzz savegame 2000"
  "AudioFuzz audio 4000"
  "ValueFuzz value 20000"
  "IniFuzz ini 20000"
  "ImageFuzz image 6000"
  "BufferFuzz buffer 4000"
  "VariableListFuzz variables 4000"
)
# One target: its runs, then a line with its outcome; a failure leaves
# $OUT/TARGET.failed behind.
fuzz_one() {
  local target=$1 corpus=$2 runs=$(($3 * SCALE)) start
  mkdir -p "$OUT/$target"
  start=$(date +%s)
  if "$BUILD/fuzz/$target" "$OUT/$target" "fuzz/corpus/$corpus" -runs="$runs" -seed=1 \
      -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$OUT/$target-" \
      >"$OUT/$target.log" 2>&1; then
    # libFuzzer's coverage after the corpus (INITED) and at the end (DONE): the
    # runs found something when the end's is larger.
    echo "fuzz-check: $target: $runs runs passed ($(($(date +%s) - start)) s;" \
      "$(sed -nE 's/^#[0-9]+[[:space:]]+(INITED|DONE)[[:space:]]+cov: ([0-9]+) ft: ([0-9]+).*/\1 cov \2 ft \3/p' "$OUT/$target.log" |
        paste -sd ' ' -))"
  else
    echo "fuzz-check: $target FAILED; its log and input are in $OUT" >&2
    tail -n 40 "$OUT/$target.log" >&2
    touch "$OUT/$target.failed"
  fi
}
running=0
for row in "${TARGETS[@]}"; do
  read -r target corpus runs <<<"$row"
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" "$corpus" "$runs" &
  running=$((running + 1))
done
wait
if compgen -G "$OUT/*.failed" >/dev/null; then exit 1; fi
rm -rf "$OUT"
