#!/usr/bin/env bash
# The demo: the real bench under Wine on a private X server, recording a private PulseAudio that plays
# the sixteen DTMF digits (or AUDIO=FILE), with a picture of the window per digit and one of all of them
# under build/demo/. Needs no display and no sound card; stops everything it started.
set -euo pipefail
audio=${AUDIO:-}
# The file is named from where the user stands, before the move to the top folder.
[ -z "$audio" ] || audio=$(realpath -e -- "$audio") || { echo "make demo: no such file: $AUDIO" >&2; exit 1; }
cd "$(dirname "$0")/.."

preset=$(scripts/windows-tier.sh)
[ "$preset" = win64 ] && echo "This kernel cannot execute 32-bit programs: the demo runs the x86-64 build under 64-bit Wine."
build=${DTMF_DEMO_BUILD:-build/$preset}
mkdir -p build
log=build/demo-$preset.build.log
echo "Building dtmfbench ($preset; log in $log)..."
if ! { cmake --preset "$preset" -B "$build" && cmake --build "$build" --target dtmfbench e2e_bench_probe; } >"$log" 2>&1; then
  tail -n 20 "$log"
  echo "make demo: building failed, nothing started (whole log: $log)" >&2
  exit 1
fi

exec /usr/bin/python3 scripts/demo/demo.py --exe "$build/src/window/dtmfbench.exe" \
  --probe "$build/tests/e2e/e2e_bench_probe.exe" --prefix "$PWD/build/demo-prefix-$preset" --arch "$preset" \
  --out build/demo ${audio:+--audio "$audio"}
