#!/usr/bin/env bash
# Builds the bench and starts it under Wine on the user's display, recording from the user's default
# PulseAudio source (XDG_RUNTIME_DIR and PULSE_SERVER are left as they are), in a Wine prefix of its own
# under build/ that uses Wine's PulseAudio driver only. When no PulseAudio server answers it says so in
# one line and starts the bench all the same (its device list is then empty). When the window closes,
# or on Ctrl-C, that prefix's wineserver is ended: nothing stays.
# With no display reachable it runs the demo instead (scripts/demo.sh: pictures under build/demo/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "make run: no display reachable (DISPLAY=${DISPLAY:-unset}): running the demo instead (make demo)."
  exec scripts/demo.sh
fi

preset=$(scripts/windows-tier.sh)
case "$preset" in
  win64)
    echo "This kernel cannot execute 32-bit programs: starting the x86-64 build under 64-bit Wine instead."
    loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) loader=/usr/lib/wine/wine ;;
esac

export WINEPREFIX=$PWD/build/run-prefix-$preset WINELOADER=$loader WINEDEBUG=${WINEDEBUG:--all}
# Keep Wine from offering to download Mono and Gecko: nothing is fetched here.
export WINEDLLOVERRIDES=mscoree,mshtml=

# One bench a prefix: a second one would relink the running exe, and its cleanup end the first's wineserver.
mkdir -p build
exec 9>"$WINEPREFIX.lock"
flock -n 9 || { echo "make run: the bench is already running in $WINEPREFIX" >&2; exit 1; }

log=build/run-$preset.build.log
echo "Building dtmfbench ($preset; log in $log)..."
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --target dtmfbench; } >"$log" 2>&1; then
  tail -n 20 "$log"
  echo "make run: building dtmfbench failed, nothing started (whole log: $log)" >&2
  exit 1
fi
exe=$PWD/build/$preset/src/window/dtmfbench.exe

cleanup() {
  status=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

. scripts/wine-prefix.sh
wine_prefix_made || echo "Making the Wine prefix $WINEPREFIX (first run only)..."
make_wine_prefix "$loader" "build/run-$preset.wineboot.log" || {
  echo "make run: wineboot did not make the Wine prefix $WINEPREFIX (log: build/run-$preset.wineboot.log)" >&2
  exit 1
}
if [ ! -f "$WINEPREFIX/.dtmf-pulse" ]; then
  # The bench records through PulseAudio only: with Wine's PulseAudio driver alone it never probes
  # ALSA, which on a machine without a sound card prints a screenful of errors.
  "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.dtmf-pulse"
fi

if ! pactl info >/dev/null 2>&1; then
  echo "make run: no PulseAudio server answers (PULSE_SERVER=${PULSE_SERVER:-unset}): the device list will be empty and Start will say it cannot open the audio device."
fi

# Waited for in the background, so that a signal to this script alone ends the bench too.
"$loader" "$exe" &
wait $!
