#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine: the test programs through CTest, the
# build-time helpers through CMake, zelkor.exe for the scenario tests. One prefix per user,
# created once; a wine server that outlives each program by a minute, so that the many short
# test programs do not each pay for starting one.
set -euo pipefail

export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zelkor-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the programs need neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Parallel first runs create the prefix once.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY= wine wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  exec 9>&-
fi
wineserver -p60 2>/dev/null || true

exec wine "$@"
