#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages, when something is missing.
# Silent when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make clang-format pkg-config
  googletest libgtest-dev libbenchmark-dev libsndfile1-dev libsamplerate0-dev libsoxr-dev libcairo2-dev
  espeak-ng
  libspandsp-dev libopencore-amrnb-dev
  festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts festvox-italp16k festvox-itapc16k
  festvox-czech-dita festvox-suopuhe-lj festvox-ru
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386 fonts-wine libpulse0 libpulse0:i386 libasound2-plugins:i386
  pulseaudio pulseaudio-utils xvfb xdotool imagemagick sox python3 libx11-6 icewm x11-utils zip unzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
