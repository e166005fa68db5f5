# Sourced by scripts/run.sh and tests/support/wine-run.sh, with WINEPREFIX set to the prefix: makes
# that Wine prefix once. It counts as made only once wineboot has put Wine's own DLLs in it: a
# wineboot cut short (seen once on a loaded machine) leaves a prefix in which no program starts, so it
# is made again, three tries in all.

wine_prefix_made() { [ -f "$WINEPREFIX/.dtmf-ready" ] && [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; }

# make_wine_prefix LOADER LOG: true once the prefix is made (wineboot's words in LOG).
make_wine_prefix() {
  local loader=$1 log=$2 attempt
  for attempt in 1 2 3; do
    wine_prefix_made && return 0
    if [ "$attempt" -gt 1 ]; then
      wineserver -k >/dev/null 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
    fi
    "$loader" wineboot -i >"$log" 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || continue
    # Debian's prefix starts without Wine's own fonts; the window's "MS Sans Serif" is among them.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$WINEPREFIX/.dtmf-ready"
  done
  wine_prefix_made
}
