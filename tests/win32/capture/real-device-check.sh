#!/usr/bin/env bash
# Records a tone from a real wave-in device: winmm under Wine, reading a private PulseAudio whose null
# sink's monitor is the default source, while paplay plays the tone into that sink in real time. Then
# runs the program once for each call that the documented contract refuses and Wine takes, each in a
# process of its own, since one of them may break Wine's queue of buffers.
#   real-device-check.sh PROGRAM.exe WINE-RUN-COMMAND...
# PulseAudio and paplay are this script's own and are stopped on every way out; the Wine runner gives
# the program its own Xvfb and stops it and the wineserver. Exits 77 (a skip) only when the machine
# lacks what the check needs.
set -uo pipefail

exe=$1
shift
tone_hz=1000

skip() {
  echo "SKIP: real-device check: $*"
  exit 77
}
for tool in pulseaudio pactl paplay sox Xvfb; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

dir=$(mktemp -d)
pulse_pid="" play_pid="" run_pid=""
stop_pid() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  status=$?
  # The runner first: on TERM it ends Wine and its Xvfb, and Wine is a client of the server below.
  [ -n "$run_pid" ] && stop_pid "$run_pid"
  [ -n "$play_pid" ] && stop_pid "$play_pid"
  [ -n "$pulse_pid" ] && stop_pid "$pulse_pid"
  rm -rf "$dir"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A server of our own: its own runtime folder and socket, no user configuration, no cookie needed.
# Should this script be killed outright, the server still ends by itself once it has no client.
mkdir -p "$dir/runtime" "$dir/home"
export PULSE_SERVER=unix:$dir/native
XDG_RUNTIME_DIR=$dir/runtime HOME=$dir/home pulseaudio -n --daemonize=no --exit-idle-time=10 \
  --use-pid-file=no --realtime=no --high-priority=no --log-target=file:"$dir/pulse.log" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
  --load="module-null-sink sink_name=bench rate=48000 channels=1" &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if ! pactl info >/dev/null 2>&1; then
  tail -n 5 "$dir/pulse.log" 2>/dev/null
  skip "PulseAudio does not start on this machine"
fi
pactl set-default-sink bench && pactl set-default-source bench.monitor || {
  echo "FAIL: could not make the null sink's monitor the default source"
  exit 1
}

# Long enough to outlast a first start of the Wine prefix; stopped as soon as the check ends.
sox -n -r 48000 -c 1 -b 16 "$dir/tone.wav" synth 60 sine "$tone_hz" vol 0.5 || {
  echo "FAIL: sox could not make the tone"
  exit 1
}
paplay --device=bench "$dir/tone.wav" &
play_pid=$!

# A hang in Wine ends at the limit, with the runner's own cleanup, rather than at ctest's timeout.
# Waiting on a background job keeps the script responsive to a signal meanwhile.
run() {
  local limit=$1 status
  shift
  timeout --kill-after=10 "$limit" "$@" &
  run_pid=$!
  wait "$run_pid"
  status=$?
  run_pid=""
  return $status
}
failed=0
run 150 "$@" "$exe" "$tone_hz" || failed=1
for mode in close-queued prepare-queued add-queued; do
  echo "--- $mode"
  run 30 "$@" "$exe" "$tone_hz" "$mode"
  status=$?
  [ $status -eq 124 ] && echo "FAIL: $mode did not end within 30 s"
  [ $status -ne 0 ] && { echo "FAIL: $mode (exit $status)"; failed=1; }
done
exit $failed
