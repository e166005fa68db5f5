#!/usr/bin/env bash
# make dist: builds the 32-bit Windows program (i686, statically linked) and packs it with a README for
# Windows users and its checksums into build/dist/dtmfbench-VERSION-win32.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/dist.build.log
if ! { cmake --preset win32 && cmake --build --preset win32 --target dtmfbench; } >"$log" 2>&1; then
  tail -n 20 "$log"
  echo "make dist: building the win32 program failed (whole log: $log)" >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
zip=$(scripts/pack-zip.sh build/win32/src/window/dtmfbench.exe "$version" "dtmfbench-$version-win32" build/dist \
  i686-w64-mingw32-strip)
echo "make dist: $zip"
unzip -l "$zip"
