# Shared by wine-run.sh, session.sh and scripts/run.sh (sourced, not run).
#
# State lives in one folder, $VOSTRANE_WINE_STATE (default: $HOME/.cache/vostrane-wine):
#   template/     a prefix made once by wineboot and kept as the source of fresh copies, unless
#                 $VOSTRANE_WINE_TEMPLATE names one that several states share (a template has a
#                 lock of its own beside it, template.lock)
#   prefix/       the prefix that programs and tests run in
#   session.env   written by `session.sh start`: the environment of the running session
#   lock          serialises the creation of prefix/
# Several people on one machine keep apart by giving each their own VOSTRANE_WINE_STATE, as do
# the sessions that scripts/test.sh runs side by side.

VOSTRANE_WINE_STATE=${VOSTRANE_WINE_STATE:-${HOME:-/tmp}/.cache/vostrane-wine}
VOSTRANE_WINE_TEMPLATE=${VOSTRANE_WINE_TEMPLATE:-$VOSTRANE_WINE_STATE/template}
WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64

# Without the Japanese locale Wine falls back to code page 1252 whatever else is set.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_quiet() {
  # Wine's helpers must not inherit the caller's pipes: a service that outlives this call
  # would keep them open and stall whoever reads them (CTest, command substitution).
  # Nor the locks' descriptors, or a lock would outlive the locker.
  "$WINE64" "$@" </dev/null >/dev/null 2>&1 8>&- 9>&-
}

# The folder under which the wineserver of prefix $1 keeps its socket: "server-<dev>-<inode>"
# in hex, the server's own working directory.
server_dir_name() {
  local dev ino
  dev=$(stat -c %d "$1") && ino=$(stat -c %i "$1") || return 1
  printf 'server-%x-%x' "$dev" "$ino"
}

# Pids of the wineservers that serve prefix $1 (none, or one).
server_pids() {
  local name pid cwd
  [ -d "$1" ] || return 0
  name=$(server_dir_name "$1") || return 0
  for pid in $(pgrep -x 'wineserver64' 2>/dev/null); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" = "$name" ] && echo "$pid"
  done
  return 0
}

server_running() { [ -n "$(server_pids "$1")" ]; }

# Ends the wineserver of prefix $1, and with it every Wine process of that prefix.
stop_server() {
  server_running "$1" || return 0
  WINEPREFIX=$1 "$WINESERVER64" -k >/dev/null 2>&1 || true
  for _ in $(seq 50); do server_running "$1" || return 0; sleep 0.1; done
  echo "wine: the wineserver of $1 did not end" >&2
  return 1
}

# Starts a wineserver for prefix $1 that stays $2 seconds after its last program ends
# (empty: until stopped), and warms it so that Wine's services are up before anyone else's
# pipes are around.
start_server() {
  local prefix=$1 linger=${2:-}
  server_running "$prefix" && return 0
  WINEPREFIX=$prefix "$WINESERVER64" "-p$linger" </dev/null >/dev/null 2>&1 9>&- || true
  WINEPREFIX=$prefix wine_quiet cmd /c exit
}

# Debian's 32-bit Wine, which wine64 hands 32-bit programs to; scripts/setup.sh installs it where
# the kernel runs 32-bit programs.
WINE32=/usr/lib/wine/wine

# Exit 0 when 32-bit Windows programs run here.
runs_32_bit() { "$WINE32" --version >/dev/null 2>&1; }

# Names what a template was made from; a template with another stamp is made anew, as one made
# before 32-bit Wine was installed is once it is.
template_stamp() {
  local halves=64
  runs_32_bit && halves=32+64
  echo "$("$WINE64" --version 2>/dev/null) $halves recipe 3"
}

# Makes $VOSTRANE_WINE_TEMPLATE, again whenever its stamp is out of date; under its lock.
ensure_template() {
  local template=$VOSTRANE_WINE_TEMPLATE
  if [ -f "$template/.vostrane-template" ] &&
     [ "$(cat "$template/.vostrane-template")" = "$(template_stamp)" ]; then
    return 0
  fi
  echo "wine: creating the prefix template in $template (takes about 15 s, once)" >&2
  stop_server "$template" || return 1
  rm -rf "$template"
  mkdir -p "$template"
  WINEPREFIX=$template wine_quiet wineboot -i
  # Without a window manager every closing window would stall about 2 s before destruction.
  WINEPREFIX=$template wine_quiet reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /t REG_SZ /d N /f
  # A crashing program must end with its exit code, not wait behind a crash dialog.
  WINEPREFIX=$template wine_quiet reg add 'HKCU\Software\Wine\WineDbg' \
    /v ShowCrashDialog /t REG_DWORD /d 0 /f
  # The dialogs ask for MS UI Gothic; without a stand-in Wine falls back to a fixed-width
  # bitmap font. IPA P Gothic has the same proportional Japanese design.
  WINEPREFIX=$template wine_quiet reg add 'HKCU\Software\Wine\Fonts\Replacements' \
    /v "MS UI Gothic" /t REG_SZ /d IPAPGothic /f
  WINEPREFIX=$template "$WINESERVER64" -w
  # Debian keeps Wine's own fonts outside the prefix, where Wine does not look for them;
  # without Marlett the caption buttons show letters instead of their symbols.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$template/drive_c/windows/Fonts/"
  fi
  if ! grep -q '^"Managed"="N"' "$template/user.reg" ||
     ! grep -q '^"ShowCrashDialog"=dword:00000000' "$template/user.reg"; then
    echo "wine: the template in $template lacks its settings" >&2
    return 1
  fi
  template_stamp >"$template/.vostrane-template"
}

# Copies the template to $1 (replacing what was there) unless $2 is "keep" and $1 exists.
ensure_prefix() {
  local prefix=$1 mode=${2:-fresh}
  if [ "$mode" = keep ] && [ -f "$prefix/.vostrane-template" ] &&
     [ "$(cat "$prefix/.vostrane-template")" = "$(template_stamp)" ]; then
    return 0
  fi
  stop_server "$prefix" || return 1
  rm -rf "$prefix"
  with_template_lock copy_template "$prefix"
}

copy_template() { ensure_template && cp -a "$VOSTRANE_WINE_TEMPLATE" "$1"; }

with_template_lock() {
  mkdir -p "$(dirname "$VOSTRANE_WINE_TEMPLATE")"
  (
    flock 8
    "$@"
  ) 8>"$VOSTRANE_WINE_TEMPLATE.lock"
}

VOSTRANE_SESSION_PREFIX=$VOSTRANE_WINE_STATE/prefix
VOSTRANE_SESSION_ENV=$VOSTRANE_WINE_STATE/session.env

# The Xvfb pid that session.sh recorded, or nothing.
recorded_xvfb_pid() {
  [ -f "$VOSTRANE_SESSION_ENV" ] || return 0
  sed -n 's/^export VOSTRANE_XVFB_PID=\([0-9]*\)$/\1/p' "$VOSTRANE_SESSION_ENV"
}

is_xvfb() { [ -n "$1" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ]; }

# Starts an Xvfb screen that keeps its display number in $VOSTRANE_WINE_STATE/$1.display and
# its messages in $1.log, and sets XVFB_PID and XVFB_DISPLAY (":N").
start_xvfb() {
  local display_file=$VOSTRANE_WINE_STATE/$1.display log=$VOSTRANE_WINE_STATE/$1.log pid
  : >"$display_file"
  # -displayfd lets Xvfb take a free display: others may be in use on this machine.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$display_file" </dev/null >/dev/null 2>"$log" 9>&- &
  pid=$!
  # Up to 30 s: on a busy machine Xvfb has been seen to take more than 5 s to take a display.
  for _ in $(seq 600); do
    if [ -s "$display_file" ]; then
      XVFB_PID=$pid
      XVFB_DISPLAY=:$(tr -d '[:space:]' <"$display_file")
      return 0
    fi
    # Alive is enough here: until setsid has made itself Xvfb, the process still has the name of
    # the shell that started it.
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "wine: Xvfb did not start (see $log)" >&2
  kill "$pid" 2>/dev/null || true
  return 1
}

# Ends the Xvfb screen of pid $1, when it is still one.
stop_xvfb() {
  is_xvfb "$1" || return 0
  kill "$1"
  for _ in $(seq 50); do is_xvfb "$1" || return 0; sleep 0.1; done
}

# A session whose screen is up: its programs belong on that screen, whatever else ails it.
session_screen_up() { [ -f "$VOSTRANE_SESSION_ENV" ] && is_xvfb "$(recorded_xvfb_pid)"; }

session_alive() { session_screen_up && server_running "$VOSTRANE_SESSION_PREFIX"; }

with_state_lock() {
  mkdir -p "$VOSTRANE_WINE_STATE"
  (
    flock 9
    "$@"
  ) 9>"$VOSTRANE_WINE_STATE/lock"
}
