#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine: the test programs through CTest, the
# build-time helpers through CMake, zelkor.exe for the scenario tests. One prefix per user,
# created once; a wine server that outlives each program (a minute, or ZELKOR_WINE_PERSIST
# seconds), so that the many short test programs do not each pay for starting one.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENT]...
#   scripts/wine-run.sh --stop      ends the prefix's wine server and what Wine runs in it
set -euo pipefail

export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zelkor-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the programs need neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ "${1:-}" = "--stop" ]; then
  [ -d "$WINEPREFIX" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
  exit 0
fi

# The prefix counts as made only once its first boot has finished, so that parallel first runs
# wait for it instead of starting in a half-made one.
ready="$WINEPREFIX/.zelkor-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    DISPLAY= wine wineboot --init </dev/null >/dev/null 2>&1 || true
    touch "$ready"
  fi
  exec 9>&-
fi
# The server, and the system processes it starts, must not keep the caller's output open: CMake
# and CTest wait for the end of a program's output, not only for the program.
wineserver -p"${ZELKOR_WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1 || true

# Wine's server keeps the unix descriptors behind the handles its processes were given, and may
# hold them after the program ended; a caller reading a pipe (CMake's test discovery, CTest)
# would then wait for an end of output that never comes. Output to a pipe goes through files.
if [ -p /dev/stdout ] || [ -p /dev/stderr ]; then
  out="$(mktemp)"
  err="$(mktemp)"
  trap 'rm -f "$out" "$err"' EXIT
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
  cat "$out"
  cat "$err" >&2
  exit "$status"
fi
exec wine "$@"
