#!/usr/bin/env bash
# Builds Vostrane and starts it under Wine (Linux). Installs what is missing first (as root).
# The x86_64 build runs here; the i686 release needs a 32-bit capable Wine.
#
# It opens on the display that DISPLAY names. Without one (a machine with no screen) it opens on
# a screen of its own, an Xvfb that ends with the program, and says which display that is and
# how to take a picture of it; the running Wine session's screen (scripts/wine/session.sh),
# when there is one, serves instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
export VOSTRANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
# The program alone: the tree's test suites take minutes to build.
"$root/scripts/build.sh" --target Vostrane win64
program=$build/win64/app/Vostrane.exe
run=$root/scripts/wine/wine-run.sh
[ -z "${DISPLAY:-}" ] || exec "$run" "$program"

# shellcheck source=wine/wine-common.sh
source "$root/scripts/wine/wine-common.sh"
if session_screen_up; then
    # wine-run.sh puts the program there.
    DISPLAY=$(sed -n 's/^export DISPLAY=//p' "$VOSTRANE_SESSION_ENV")
    echo "run.sh: no DISPLAY: Vostrane opens on the screen of the running Wine session, $DISPLAY"
else
    mkdir -p "$VOSTRANE_WINE_STATE"
    start_xvfb run
    trap 'stop_xvfb "$XVFB_PID"' EXIT
    export DISPLAY=$XVFB_DISPLAY
    echo "run.sh: no DISPLAY: Vostrane opens on a screen of its own, $DISPLAY (Xvfb)"
fi
echo "run.sh: to look at it: bash $(dirname "$0")/screenshot.sh --screen $DISPLAY vostrane.png"
echo "run.sh: it runs until it is closed (Ctrl-C here closes it)"
# A Windows program without a console takes no notice of Ctrl-C: it is told to end instead.
"$run" "$program" &
program_pid=$!
trap 'kill -TERM "$program_pid" 2>/dev/null || true' INT TERM
# A signal ends the first wait early; the second one waits for the program to end.
status=0
wait "$program_pid" || status=$?
[ "$status" -le 128 ] || { wait "$program_pid" || status=$?; }
exit "$status"
