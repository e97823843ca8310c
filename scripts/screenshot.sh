#!/usr/bin/env bash
# Takes the README's pictures of Vostrane under Wine on the Xvfb screen of the test session:
# the main window as it opens (main-window.png) and the About box over it (about-box.png).
#
#   scripts/screenshot.sh [X86_64_BUILD_DIR] [PICTURE_DIR]
#
# The build tree defaults to build/win64 (under $VOSTRANE_BUILD_DIR when set), the pictures go
# to docs/. The tree must have built vostrane_screenshot_pose, which comes with the tests and
# holds the program's windows still while the screen is taken. A session that is already
# running is used and left running; otherwise one is started for the pictures and stopped again.
#
#   scripts/screenshot.sh --screen DISPLAY PICTURE.png
#
# takes the whole screen DISPLAY as it is, such as the one scripts/run.sh opens Vostrane on.
set -euo pipefail

if [ "${1:-}" = --screen ]; then
  if [ $# -ne 3 ]; then
    echo "usage: $0 --screen DISPLAY PICTURE.png" >&2
    exit 2
  fi
  DISPLAY=$2 import -window root "$3"
  echo "screenshot: $3"
  exit 0
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${VOSTRANE_BUILD_DIR:-$root/build}/win64}
pictures=${2:-$root/docs}
pose=$build/tests/e2e/vostrane_screenshot_pose.exe
session=$root/scripts/wine/session.sh

[ -f "$pose" ] || { echo "screenshot: $pose is missing (build vostrane_screenshot_pose)" >&2; exit 1; }

scratch=$(mktemp -d)
started_session=no
cleanup() {
  rm -rf "$scratch"
  if [ "$started_session" = yes ]; then "$session" stop; fi
}
trap cleanup EXIT

if ! "$session" status; then
  "$session" start
  started_session=yes
fi
eval "$("$session" env)"

# take POSE PICTURE: holds the pose, takes the screen and cuts out the rectangle that the
# pose program prints.
take() {
  local pose_pid pose_output pose_input left= top= right= bottom=
  coproc POSE { "$root/scripts/wine/wine-run.sh" "$pose" "$1" 2>&1; }
  # Bash forgets a coprocess's variables once it ends.
  pose_pid=$POSE_PID pose_output=${POSE[0]} pose_input=${POSE[1]}
  IFS=$' \t\r' read -r -u "$pose_output" left top right bottom || true
  if ! [[ "$left $top $right $bottom" =~ ^-?[0-9]+\ -?[0-9]+\ [0-9]+\ [0-9]+$ ]]; then
    echo "screenshot: the $1 pose failed: $left $top $right $bottom" >&2
    return 1
  fi
  # Shown is not yet painted: give the windows a moment to draw.
  sleep 0.5
  import -window root "$scratch/screen.png"
  exec {pose_input}>&-
  wait "$pose_pid"

  local width=$((right - left)) height=$((bottom - top))
  mkdir -p "$(dirname "$2")"
  convert "$scratch/screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$2"
  echo "screenshot: $2 (${width}x${height})"
}

take main "$pictures/main-window.png"
take about "$pictures/about-box.png"
