#!/usr/bin/env bash
# Starts the real bench under Wine with a private Xvfb and a private PulseAudio (a null sink whose
# monitor is the default source), and reads its window back with a probe program in the same Wine
# session. Stops everything it started on every way out.
#   program-check.sh BENCH.exe PROBE.exe PREFIX ARCH
set -uo pipefail
bench=$1 probe=$2 prefix=$3 arch=$4
here=$(cd "$(dirname "$0")" && pwd)
runner=$here/../../support/wine-run.sh

case "$arch" in
  win64) loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) loader=/usr/lib/wine/wine ;;
esac
# The prefix is made (once) by the common runner; then this script holds it for itself.
"$runner" --prefix "$prefix" --arch "$arch" cmd /c exit >/dev/null 2>&1 || true
exec 9>"$prefix.lock"
flock 9
export WINEPREFIX=$prefix WINELOADER=$loader WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

dir=$(mktemp -d)
pids=()
stop_all() {
  status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
  exit $status
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$dir/display")"

mkdir -p "$dir/runtime" "$dir/home"
export PULSE_SERVER=unix:$dir/native XDG_RUNTIME_DIR=$dir/runtime
HOME=$dir/home pulseaudio -n --daemonize=no --exit-idle-time=10 --use-pid-file=no --realtime=no \
  --high-priority=no --log-target=file:"$dir/pulse.log" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
  --load="module-null-sink sink_name=bench rate=48000 channels=1" &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink bench && pactl set-default-source bench.monitor || { echo "FAIL: no PulseAudio"; exit 1; }

"$loader" "$bench" &
bench_pid=$!
pids+=($bench_pid)
timeout 120 "$loader" "$probe"
status=$?
# The probe closed the window: the bench must be gone too.
for _ in $(seq 100); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$bench_pid" 2>/dev/null; then echo "FAIL: the bench is still running after its window closed"; status=1; fi
exit $status
