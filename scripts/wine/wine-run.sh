#!/usr/bin/env bash
# Runs a Windows program under wine64, which hands a 32-bit one to 32-bit Wine: scripts/run.sh
# starts the program with it, and the toolchain files make it the Windows trees'
# CMAKE_CROSSCOMPILING_EMULATOR, through which CTest runs the Windows tests.
#
# Inside a running session (session.sh start) the program gets that session's prefix and
# screen. Otherwise it runs in $WINEPREFIX when given, or in $VOSTRANE_WINE_STATE/prefix
# (made from the template on first use), on whatever DISPLAY is set; a wineserver is then
# started that lingers a minute after its last program, so that test after test starts warm.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-common.sh
source "$here/wine-common.sh"

if session_screen_up; then
  # shellcheck disable=SC1090
  source "$VOSTRANE_SESSION_ENV"
  # Falling back to no session here would run a window program without a screen. CI once
  # saw a test find the session down for one moment between two tests that found it up.
  # Started again with a linger rather than for good: should the session file be stale and
  # its Xvfb's pid taken by another Xvfb, nothing is left running for long.
  if ! server_running "$WINEPREFIX"; then
    echo "wine-run: the session's wineserver was not running; starting it again" >&2
    with_state_lock start_server "$WINEPREFIX" 60
  fi
else
  if [ -f "$VOSTRANE_SESSION_ENV" ]; then
    echo "wine-run: the session's Xvfb (pid $(recorded_xvfb_pid)) has ended;" \
      "running without the session" >&2
  fi
  if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$VOSTRANE_SESSION_PREFIX
    with_state_lock ensure_prefix "$WINEPREFIX" keep
  elif [ ! -e "$WINEPREFIX" ]; then
    with_state_lock ensure_prefix "$WINEPREFIX" keep
  fi
  # Started here rather than by wine64 itself, whose services would inherit the caller's
  # pipes and keep CTest waiting for them to close.
  server_running "$WINEPREFIX" || with_state_lock start_server "$WINEPREFIX" 60
fi

exec "$WINE64" "$@"
