#!/usr/bin/env bash
# Takes a screenshot of Vostrane's About box over its main window, under Wine on the Xvfb
# screen of tests/wine/session.sh, and writes it to docs/about-box.png.
#
#   scripts/screenshot-about.sh X86_64_BUILD_DIR [OUTPUT.png]
#
# The build tree must have built the target vostrane_about_pose (it comes with the tests).
# A session that is already running is used and left running; otherwise one is started
# for the shot and stopped again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: $0 X86_64_BUILD_DIR [OUTPUT.png]}
output=${2:-$root/docs/about-box.png}
pose=$build/tests/e2e-about/vostrane_about_pose.exe
session=$root/tests/wine/session.sh

[ -f "$pose" ] || { echo "screenshot-about: $pose is missing (build vostrane_about_pose)" >&2; exit 1; }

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

# The pose prints the rectangle around both windows and holds them until its input closes.
coproc POSE { "$root/tests/wine/wine-run.sh" "$pose" 2>&1; }
# Bash forgets a coprocess's variables once it ends.
pose_pid=$POSE_PID pose_output=${POSE[0]} pose_input=${POSE[1]}
left= top= right= bottom=
IFS=$' \t\r' read -r -u "$pose_output" left top right bottom || true
if ! [[ "$left $top $right $bottom" =~ ^-?[0-9]+\ -?[0-9]+\ [0-9]+\ [0-9]+$ ]]; then
  echo "screenshot-about: the pose failed: $left $top $right $bottom" >&2
  exit 1
fi
# Let both windows finish painting.
sleep 0.5
import -window root "$scratch/screen.png"
exec {pose_input}>&-
wait "$pose_pid"

width=$((right - left))
height=$((bottom - top))
mkdir -p "$(dirname "$output")"
convert "$scratch/screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$output"
echo "wrote $output (${width}x${height})"
