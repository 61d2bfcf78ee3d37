#!/usr/bin/env bash
# Sets up, builds the game (the runner with its container and code built in) and
# starts it. Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDRAL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tindral
exec "$BUILD/tindral" "$@"
