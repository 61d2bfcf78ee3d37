#!/usr/bin/env bash
# Renders the game's rooms offscreen into PNG files: every room listed in
# tests/Game/gallery_rooms.txt ("ROOM FRAMES", one a line; add a line to add a
# room) is entered, drawn that many frames and saved as <build>/gallery/ROOM.png.
# Pillow checks that each image shows more than one flat colour. The same test
# runs with the others (test_Game, GameGallery*).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-test}
# The same build as the tests' (scripts/test.sh): built once, shared.
bash scripts/build-test.sh test_Game
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
echo "gallery: drawing the rooms into $BUILD/gallery"
(cd "$BUILD" && ./test_Game --gtest_filter='*GameGallery*')
echo "Gallery: $(cd "$BUILD/gallery" && pwd)"
ls "$BUILD/gallery"
