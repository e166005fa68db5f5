#!/usr/bin/env bash
# Runs one Windows program under Wine, the way every Windows-tier test runs:
#   wine-run.sh --prefix DIR --arch win32|win64 PROGRAM.exe [ARGS...]
# It creates the Wine prefix on first use, gives the program a private Xvfb display of its own, and on the
# way out (also on failure or a signal) ends this prefix's wineserver and the Xvfb it started. Runs that
# share a prefix are serialised on a lock, since one run's cleanup would end the other's wineserver.
# DTMF_WINE_KEEP_DISPLAY=1 uses the caller's DISPLAY instead of a private one (for an outer script that
# already runs Xvfb, a window manager or a screenshot tool on it).
set -euo pipefail

prefix="" arch=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    *) break ;;
  esac
done
[ -n "$prefix" ] && [ -n "$arch" ] && [ $# -ge 1 ] || {
  echo "usage: wine-run.sh --prefix DIR --arch win32|win64 PROGRAM [ARGS...]" >&2; exit 2; }

case "$arch" in
  win64) loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  win32) loader=/usr/lib/wine/wine ;;
  *) echo "wine-run.sh: unknown arch $arch" >&2; exit 2 ;;
esac
[ -x "$loader" ] || { echo "wine-run.sh: $loader is missing (make test installs Wine)" >&2; exit 2; }
export WINELOADER=$loader WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
# Keep Wine from offering to download Mono and Gecko: nothing is fetched here.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

tmp=$(mktemp -d)
export XDG_RUNTIME_DIR=$tmp
xvfb_pid=""
cleanup() {
  status=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${DTMF_WINE_KEEP_DISPLAY:-0}" != 1 ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { echo "wine-run.sh: Xvfb did not start" >&2; exit 2; }
  export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
fi

. "$(dirname "$0")/../../scripts/wine-prefix.sh"
make_wine_prefix "$loader" "$tmp/wineboot.log" || {
  echo "wine-run.sh: wineboot did not make the Wine prefix $prefix (three tries); its last words:" >&2
  tail -n 5 "$tmp/wineboot.log" >&2
  exit 2
}
if [ ! -f "$prefix/.dtmf-unmanaged" ]; then
  # With no window manager on the private display, Wine waits about 2 s for one at every window that
  # is hidden; windows it does not hand to a manager are hidden at once.
  "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  touch "$prefix/.dtmf-unmanaged"
fi

set +e
"$loader" "$@"
status=$?
set -e
exit $status
