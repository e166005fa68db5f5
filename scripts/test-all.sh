#!/usr/bin/env bash
# Builds and runs every test tier: native, native with ASan+UBSan, and the Windows tier under Wine.
# Every tier runs even when an earlier one fails; the exit status is non-zero if anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
tier() {
  local preset=$1 jobs=$2
  echo "==== $preset: build"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; } >"build/$preset.build.log" 2>&1; then
    tail -n 40 "build/$preset.build.log"
    echo "$preset: BUILD FAILED (log: build/$preset.build.log)"
    failed+=("$preset build")
    return
  fi
  echo "==== $preset: tests"
  if ! ctest --preset "$preset" -j "$jobs"; then failed+=("$preset tests"); fi
}

mkdir -p build
tier native 2
tier asan 2
win=$(scripts/windows-tier.sh)
if [ "$win" = win64 ]; then
  echo "==== this kernel cannot execute 32-bit programs: the Windows tier runs the x86-64 build under 64-bit Wine"
  # The product is still built for i686, so a break in the 32-bit build fails the run.
  echo "==== win32: build"
  if ! { cmake --preset win32 >/dev/null && cmake --build --preset win32; } >build/win32.build.log 2>&1; then
    tail -n 40 build/win32.build.log; failed+=("win32 build")
  fi
fi
tier "$win" 1

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test tiers passed."
