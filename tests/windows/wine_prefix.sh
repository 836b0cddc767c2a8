#!/usr/bin/env bash
# The Wine prefix the run's Wine tests share: `setup PREFIX` makes it (a temporary folder of
# its own, the system's folders and registry, no display), `cleanup PREFIX` ends its
# wineserver and removes it. WINE names wine64, WINESERVER its wineserver.
set -euo pipefail
action=$1 prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
case "$action" in
  setup)
    # A prefix left by an interrupted run is not reused: its printers and stores are unknown.
    [ -d "$prefix" ] && { "$WINESERVER" -k 2>/dev/null || true; rm -rf "$prefix"; }
    mkdir -p "$prefix"
    "$WINE" wineboot -i >/dev/null 2>&1
    # Let the prefix's first programs finish writing the registry before the tests start.
    "$WINESERVER" -w
    ;;
  cleanup)
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: $0 setup|cleanup PREFIX" >&2
    exit 2
    ;;
esac
