#!/usr/bin/env bash
# Takes a picture of Vostrane's main window as it opens under Wine on an Xvfb screen.
#
#   scripts/screenshot.sh [Vostrane.exe] [picture.png]
#
# The program defaults to the newest x86_64 build under build/, the picture to
# docs/main-window.png. Uses the test session (tests/wine/session.sh): a running one is left
# running, one started here is stopped again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
session=$root/tests/wine/session.sh

exe=${1:-}
if [ -z "$exe" ]; then
  exe=$(ls -t "$root"/build/*/app/Vostrane.exe "$root"/build/app/Vostrane.exe 2>/dev/null |
        while read -r candidate; do
          x86_64-w64-mingw32-objdump -f "$candidate" 2>/dev/null | grep -q 'pei-x86-64' &&
            { echo "$candidate"; break; }
        done || true)
fi
if [ -z "$exe" ] || [ ! -f "$exe" ]; then
  echo "screenshot: no x86_64 Vostrane.exe found; name it: $0 path/to/Vostrane.exe" >&2
  exit 1
fi
picture=${2:-$root/docs/main-window.png}
mkdir -p "$(dirname "$picture")"

started_session=
if ! "$session" status; then
  "$session" start
  started_session=yes
fi
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$started_session" ]; then "$session" stop; fi
}
trap cleanup EXIT
eval "$("$session" env)"

"$root/tests/wine/wine-run.sh" "$exe" </dev/null >/dev/null 2>&1 &
program_pid=$!

# Wine names the X window after the window's caption.
caption='Vostrane Ver 0.02'
window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null |
           awk -v name="\"$caption\":" 'index($0, name) { print $1; exit }')
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot: the window \"$caption\" did not appear" >&2
  exit 1
fi
# Mapped is not yet painted: give the program a moment to draw.
sleep 1
import -window "$window" "$picture"
echo "screenshot: $picture ($(identify -format '%wx%h' "$picture"))"
