#!/usr/bin/env bash
# The soak: the real bench under Wine records a steady DTMF digit for SOAK_SECONDS (an hour by default)
# on a private X server and PulseAudio, checking the bars against the analyser along the way, and prints
# the bench's resident memory at the start and the end and the CPU it took. Stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SOAK_SECONDS:-3600}

preset=$(scripts/windows-tier.sh)
[ "$preset" = win64 ] && echo "This kernel cannot execute 32-bit programs: the soak runs the x86-64 build under 64-bit Wine."
mkdir -p build
log=build/soak-$preset.build.log
echo "Building dtmfbench and the analyser ($preset, native; log in $log)..."
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --target dtmfbench e2e_bench_probe &&
       cmake --preset native && cmake --build --preset native --target dtmfbench-analyse; } >"$log" 2>&1; then
  tail -n 20 "$log"
  echo "make soak: building failed, nothing started (whole log: $log)" >&2
  exit 1
fi

build=build/$preset
exec /usr/bin/python3 tests/e2e/e2e.py soak --seconds "$seconds" --exe "$build/src/window/dtmfbench.exe" \
  --probe "$build/tests/e2e/e2e_bench_probe.exe" --prefix "$PWD/$build/e2e-prefix" --arch "$preset" \
  --analyse build/native/tools/analyse/dtmfbench-analyse
