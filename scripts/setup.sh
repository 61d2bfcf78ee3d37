#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjson-c-dev
  python3-pil fonts-dejavu-core vorbis-tools
  clang lld libclang-rt-14-dev
  # window, device and image files
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  # a real X display for the window tests, with the fonts SDL's message box needs
  xvfb xfonts-base
  libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev libbrotli-dev
  # shader texts: glslang's HLSL front end, SPIR-V tools, SPIRV-Cross; the validator for tests
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  # sound
  libopenal-dev libalut-dev libogg-dev libvorbisidec-dev libmpg123-dev sox lame mpg123
  # external calls, HTTP, physics
  libffi-dev libcurl4-openssl-dev openssl libbox2d-dev
  # the script benchmarks run the same programs in Lua; the start-up and particle
  # benchmarks time LÖVE beside the game
  lua5.4 love
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
