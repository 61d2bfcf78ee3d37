#!/usr/bin/env bash
# Sets up, builds the game (the runner with its container and code built in), the
# runner alone and the tools of tools/ into build/, and starts the game.
# Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build}
echo "run: configuring $BUILD (release build with debug information)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDRAL_TESTS=OFF -DTINDRAL_BENCH=OFF
echo "run: building tindral, runner and the tools into $BUILD/ (minutes on the first build)"
cmake --build "$BUILD"
echo "run: starting $BUILD/tindral"
exec "$BUILD/tindral" "$@"
