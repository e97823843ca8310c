#!/usr/bin/env bash
# The Wine session that the end-to-end tests run in: an Xvfb screen, a Wine prefix copied
# from a cached template, and a wineserver kept alive and warm for the whole run.
#
#   session.sh start   start the session (returns at once when it is already running)
#   session.sh stop    end the Xvfb and the wineserver that `start` began
#   session.sh env     print the session's environment as shell exports
#   session.sh status  exit 0 when the session is running
#   session.sh runs-32-bit  exit 0 when Wine runs 32-bit programs here (the release's), which
#                      scripts/setup.sh installs where the kernel runs them
#
# wine-run.sh (the emulator CTest runs the Windows tests through) picks the session up by
# itself, so a test run is:
#   scripts/wine/session.sh start && trap 'scripts/wine/session.sh stop' EXIT && ctest ...
# Set VOSTRANE_WINE_STATE to keep the state apart from other people on the same machine
# (default: $HOME/.cache/vostrane-wine); the same value must reach wine-run.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-common.sh
source "$here/wine-common.sh"

prefix=$VOSTRANE_SESSION_PREFIX
session_env=$VOSTRANE_SESSION_ENV

stop_session() {
  local pid
  pid=$(recorded_xvfb_pid)
  rm -f "$session_env"
  stop_server "$prefix" || true
  stop_xvfb "$pid"
}

# Wine's desktop process ends a second after its last user and comes back with the next
# window, inheriting that program's pipes (CTest then waits for it, over a second a test).
# A console program that never ends keeps the desktop in use for the whole session: its
# input is a FIFO opened for reading and writing, so it never sees end of file.
start_desktop_keeper() {
  local fifo=$VOSTRANE_WINE_STATE/desktop-keeper.fifo
  [ -p "$fifo" ] || { rm -f "$fifo"; mkfifo "$fifo"; }
  DISPLAY=$XVFB_DISPLAY WINEPREFIX=$prefix setsid "$WINE64" cmd /c pause \
    <>"$fifo" >/dev/null 2>&1 9>&- &
  # The first window brings the desktop process up; here, away from the runner's pipes.
  DISPLAY=$XVFB_DISPLAY WINEPREFIX=$prefix wine_quiet rundll32 user32.dll,MessageBeep
}

start_session() {
  session_alive && return 0
  stop_session
  # A fresh copy each time: a test that died halfway may have left the prefix changed.
  ensure_prefix "$prefix" fresh
  start_xvfb xvfb
  # Recorded before the rest starts, so that `stop` finds the screen should that fail.
  cat >"$session_env.new" <<EOF
export WINEPREFIX=$prefix
export DISPLAY=$XVFB_DISPLAY
export VOSTRANE_XVFB_PID=$XVFB_PID
EOF
  mv "$session_env.new" "$session_env"
  DISPLAY=$XVFB_DISPLAY start_server "$prefix" ""
  start_desktop_keeper
  session_alive
}

case ${1:-} in
  start)
    with_state_lock start_session
    ;;
  stop)
    with_state_lock stop_session
    ;;
  env)
    if ! session_alive; then
      echo "session: not running (scripts/wine/session.sh start)" >&2
      exit 1
    fi
    cat "$session_env"
    ;;
  status)
    session_alive
    ;;
  runs-32-bit)
    runs_32_bit
    ;;
  *)
    echo "usage: $0 start|stop|env|status|runs-32-bit" >&2
    exit 2
    ;;
esac
