# A private desktop for running the player headless: an X server (Xvfb, no window manager) and a
# PulseAudio server whose only sink is a null sink named "e2e", whose monitor source "e2e.monitor"
# records what the program plays. Sourced by tests/e2e/run_e2e.sh and tools/bench.sh.
#
#   session_start            starts both servers and exports DISPLAY, PULSE_SERVER, HOME, ...;
#                            with SESSION_AUDIO=none no sound server (PULSE_SERVER names a
#                            socket that nobody serves), for a test that brings its own;
#                            the screen is SESSION_SCREEN when set (default 1280x1024x24)
#   session_spawn VAR CMD... starts CMD in the background, stores its pid in VAR, and stops it at
#                            session_stop if it is still running
#   session_stop             stops every process started here and removes the session folder
#   tulv_start VAR EXE DATA  starts the player with XDG_DATA_HOME=DATA
#   tulv_wait_window VAR PID waits for the player's main window and stores its id in VAR
#   wayland_wait_window PID LOG  waits for the player's Wayland window, read off its client-side
#                            protocol log LOG; fails the test when none comes
#   tulv_boxes PID           lists the other visible windows of the player (error boxes)
#   tulv_page_origin WIN     prints the screen position of the page area's top-left corner
#   tulv_click WIN X Y       left click at page coordinates X, Y of the page in front
#   now_ns                   the time now in nanoseconds, for deadlines
#   box_text VAR PID DEADLINE  waits until DEADLINE (from now_ns) for an error box of the player
#                            PID and copies its text into VAR; the box's window goes into BOX, the
#                            time it was seen into BOX_SEEN (needs xclip)
#   close_box PID BOX        answers the box with Return and waits up to 5 s for it to go
#   wait_exit VAR PID SECS   waits for a process of ours to end and stores its exit status in VAR
#   marked_processes MARK NAME  lists the processes called NAME whose environment holds MARK
#                            (VAR=VALUE): what a program started with MARK started in turn
#   a11y_bus_start           starts the accessibility bus of the session bus in use
#   with_full_leak_stacks CMD... runs CMD with AddressSanitizer's full unwinder
#
# Callers set X11_WINDOW to the x11_window helper before using the tulv_* functions. Every wait
# has a deadline; a failure prints why and returns non-zero. Safe under `set -e`. HOME and the XDG
# folders lie inside the session folder; SESSION_CACHE, when set, names a lasting XDG_CACHE_HOME
# instead (GStreamer keeps its plugin registry there).

SESSION_DIR=""
SESSION_PIDS=()
SESSION_WATCHDOG=""

session_log() { printf '[%s] %s\n' "$(date +%T.%3N)" "$*" >&2; }
fail() {
  session_log "FAIL: $*"
  exit 1
}
step() { session_log "-- $*"; }

# For a test script: its session ends with it, and the tools it names are there.
e2e_begin() {
  trap session_stop EXIT
  trap 'exit 130' INT TERM HUP
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
  done
}

# Whether a process is running (a zombie that was not yet waited for does not count).
alive() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

session_spawn() {
  local -n pid_out=$1
  shift
  "$@" &
  pid_out=$!
  SESSION_PIDS+=("$pid_out")
  echo "$pid_out" >>"$SESSION_DIR/pids"
}

# Stops the processes started here, newest first: TERM, and KILL after two seconds.
session_stop() {
  local pid i
  if [ -n "$SESSION_WATCHDOG" ]; then
    kill -TERM "$SESSION_WATCHDOG" 2>/dev/null || true
    wait "$SESSION_WATCHDOG" 2>/dev/null || true
    SESSION_WATCHDOG=""
  fi
  for ((i = ${#SESSION_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${SESSION_PIDS[i]}
    alive "$pid" || continue
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 20); do
      alive "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SESSION_PIDS=()
  if [ -n "$SESSION_DIR" ] && [ -z "${SESSION_KEEP:-}" ]; then
    rm -rf "$SESSION_DIR"
  fi
}

session_start() {
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tulv-session.XXXXXX") || return 1
  mkdir -p "$SESSION_DIR/home" "$SESSION_DIR/pulse"
  : >"$SESSION_DIR/pids"

  # Should this shell be killed outright (a test timeout), the servers and programs go with it.
  local owner=$BASHPID dir=$SESSION_DIR
  (
    while kill -0 "$owner" 2>/dev/null; do sleep 1; done
    xargs -r kill -KILL <"$dir/pids" 2>/dev/null
    rm -rf "$dir"
  ) &
  SESSION_WATCHDOG=$!

  # The X server writes its display number to the descriptor once it accepts connections.
  local xvfb fd display=""
  exec {fd}>"$SESSION_DIR/display"
  session_spawn xvfb Xvfb -displayfd "$fd" -screen 0 "${SESSION_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    2>"$SESSION_DIR/xvfb.log"
  exec {fd}>&-
  for _ in $(seq 100); do
    display=$(head -n1 "$SESSION_DIR/display" 2>/dev/null)
    [ -n "$display" ] && break
    alive "$xvfb" || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    session_log "Xvfb did not start:"; cat "$SESSION_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY XAUTHORITY

  export HOME="$SESSION_DIR/home"
  export XDG_RUNTIME_DIR="$SESSION_DIR/home/run" XDG_CONFIG_HOME="$SESSION_DIR/home/config"
  export XDG_CACHE_HOME="${SESSION_CACHE:-$SESSION_DIR/home/cache}"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: nothing may start a dbus-daemon that would outlive the session.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$SESSION_DIR/no-bus"
  export QT_QPA_PLATFORM=xcb

  export PULSE_RUNTIME_PATH="$SESSION_DIR/pulse" PULSE_STATE_PATH="$SESSION_DIR/pulse"
  export PULSE_SERVER="unix:$SESSION_DIR/pulse/native"
  export PULSE_CLIENTCONFIG="$SESSION_DIR/pulse/client.conf"
  printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
  if [ "${SESSION_AUDIO:-pulse}" = none ]; then
    session_log "session: DISPLAY=$DISPLAY, no sound server"
    return 0
  fi
  cat >"$SESSION_DIR/pulse/server.pa" <<EOF
load-module module-null-sink sink_name=e2e rate=44100 channels=2
load-module module-native-protocol-unix socket=$SESSION_DIR/pulse/native auth-anonymous=1
set-default-sink e2e
EOF
  # As root the server warns but runs; --system=false keeps it a per-user server in our folder.
  local pulse
  session_spawn pulse env -u DISPLAY pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --system=false --use-pid-file=false --disallow-exit -F "$SESSION_DIR/pulse/server.pa" \
    --log-target=file:"$SESSION_DIR/pulse/log"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    if ! alive "$pulse"; then
      session_log "PulseAudio did not start:"; cat "$SESSION_DIR/pulse/log" >&2
      return 1
    fi
    sleep 0.1
  done
  if ! pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]e2e[[:space:]]'; then
    session_log "PulseAudio has no null sink e2e:"; cat "$SESSION_DIR/pulse/log" >&2
    return 1
  fi
  session_log "session: DISPLAY=$DISPLAY, PulseAudio at $PULSE_SERVER"
}

# Starts the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS, as a desktop does,
# and waits up to 10 s for it to answer.
a11y_bus_start() {
  local launcher
  session_spawn launcher /usr/libexec/at-spi-bus-launcher --launch-immediately
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  session_log "FAIL: the accessibility bus did not answer within 10 s"
  return 1
}

# Runs a command (a function of this file too) with AddressSanitizer's full unwinder, where a
# player may meet a leak inside a library built without frame pointers: the fast unwinder's stack
# ends inside that library, too short for tools/sanitizers/lsan.supp to name it. Slower, so only
# there; without AddressSanitizer the option is read by nothing.
with_full_leak_stacks() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" "$@"
}

tulv_start() {
  local -n tulv_pid_out=$1
  local exe=$2 data=$3
  mkdir -p "$data"
  session_spawn tulv_pid_out env XDG_DATA_HOME="$data" "$exe"
}

# The visible windows of a process that are not its main window; the 1 x 1 application window
# that carries the taskbar entry does not count.
tulv_boxes() {
  local pid=$1 window WINDOW WIDTH HEIGHT X Y SCREEN
  for window in $(xdotool search --all --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    [ "${WIDTH:-0}" -gt 1 ] && [ "${HEIGHT:-0}" -gt 1 ] || continue
    case "$(xdotool getwindowname "$window" 2>/dev/null)" in
      *"Tulv v0.2") ;;
      *) echo "$window" ;;
    esac
  done
}

# The main window is the visible window of that process captioned "Анекдоты Tulv v0.2". Any other
# visible window of it first (the error box) is a failure, reported with its caption.
# Waits up to 15 s for the Wayland window of the program PID, whose client-side protocol log
# (WAYLAND_DEBUG=client) is LOG: titled, with a buffer attached. Fails the test otherwise.
wayland_wait_window() {
  local pid=$1 log=$2
  for _ in $(seq 150); do
    alive "$pid" || { tail -n 20 "$log" >&2; fail "the program ended before showing its window"; }
    if grep -q 'xdg_toplevel@[0-9]*\.set_title("Анекдоты Tulv v0.2")' "$log" &&
      grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$log"; then
      return 0
    fi
    sleep 0.1
  done
  tail -n 20 "$log" >&2
  fail "no window titled \"Анекдоты Tulv v0.2\" within 15 s"
}

tulv_wait_window() {
  local -n window_out=$1
  local pid=$2 found other
  window_out=""
  for _ in $(seq 150); do
    if ! alive "$pid"; then
      session_log "FAIL: the program (pid $pid) ended before showing its window"
      return 1
    fi
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name 'Tulv v0\.2' 2>/dev/null | head -n1)
    if [ -n "$found" ]; then
      window_out=$found
      return 0
    fi
    other=$(tulv_boxes "$pid" | head -n1)
    if [ -n "$other" ]; then
      session_log "FAIL: instead of the main window a window captioned '$(xdotool getwindowname "$other")'" \
        "appeared (an error box?)"
      return 1
    fi
    sleep 0.1
  done
  session_log "FAIL: no main window within 15 s"
  return 1
}

# The window is shown before its first paint, and on a slow machine (a sanitizer build) the page
# appears a moment later; look again for up to 10 s.
tulv_page_origin() {
  local window=$1 origin="" x y
  local WINDOW X Y WIDTH HEIGHT SCREEN
  for _ in $(seq 99); do
    origin=$("$X11_WINDOW" page-origin "$window" 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "$origin" ] || origin=$("$X11_WINDOW" page-origin "$window") || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  read -r x y <<<"$origin"
  echo "$((X + x)) $((Y + y))"
}

# xdotool 3.20160805's `mousemove --sync` waits for the pointer to leave where it stood, so a move to
# where it already is holds the click back for 500 polls of 30 ms (15 s) and sends it only then;
# a second press on the same button would look like a window that takes 15 s to answer.
# Qt takes a press on the spot of the last one, within its double-click interval (400 ms), for the
# second half of a double click, which the player's controls do not count as a click; so a click
# on the spot of the last one comes no sooner than 700 ms after it.
TULV_LAST_CLICK=""
tulv_click() {
  local window=$1 px=$2 py=$3 origin ox oy x y last_x last_y last_ns wait_ms
  local X Y SCREEN WINDOW
  origin=$(tulv_page_origin "$window") || return 1
  read -r ox oy <<<"$origin"
  x=$((ox + px)) y=$((oy + py))
  if [ -n "$TULV_LAST_CLICK" ]; then
    read -r last_x last_y last_ns <<<"$TULV_LAST_CLICK"
    wait_ms=$(((last_ns - $(now_ns)) / 1000000 + 700))
    if [ "$last_x" = "$x" ] && [ "$last_y" = "$y" ] && [ "$wait_ms" -gt 0 ]; then
      sleep "$(printf '%d.%03d' $((wait_ms / 1000)) $((wait_ms % 1000)))"
    fi
  fi
  eval "$(xdotool getmouselocation --shell)"
  if [ "$X" = "$x" ] && [ "$Y" = "$y" ]; then
    xdotool click 1
  else
    xdotool mousemove --sync "$x" "$y" click 1
  fi
  TULV_LAST_CLICK="$x $y $(now_ns)"
}

now_ns() { date +%s%N; }

# The box's text is read as a user would take it: Ctrl+C in the box puts the message on the
# clipboard.
box_text() {
  local -n text_out=$1
  local pid=$2 deadline=$3 box="" copied
  text_out=""
  BOX=""
  while :; do
    box=$(tulv_boxes "$pid" | head -n1)
    [ -n "$box" ] && break
    alive "$pid" || return 1
    [ "$(now_ns)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  [ -n "$box" ] || return 1
  BOX_SEEN=$(now_ns)
  : | xclip -selection clipboard
  # A box that has just been mapped may not have the keyboard yet, and a Ctrl+C before then is
  # lost: it is sent again until the text arrives.
  copied=""
  for _ in $(seq 25); do
    xdotool windowfocus --sync "$box" key ctrl+c 2>/dev/null
    for _ in 1 2; do
      copied=$(xclip -o -selection clipboard 2>/dev/null)
      [ -n "$copied" ] && break 2
      sleep 0.1
    done
  done
  text_out=$copied
  BOX=$box
}

close_box() {
  local pid=$1 box=$2
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 50); do
    tulv_boxes "$pid" | grep -qx "$box" || return 0
    sleep 0.1
  done
  session_log "FAIL: the error box did not close on Return"
  return 1
}

wait_exit() {
  local -n status_out=$1
  local pid=$2 seconds=$3
  for _ in $(seq $((seconds * 10))); do
    if ! alive "$pid"; then
      status_out=0
      wait "$pid" || status_out=$?
      return 0
    fi
    sleep 0.1
  done
  session_log "FAIL: pid $pid still running after $seconds s"
  return 1
}

marked_processes() {
  local mark=$1 name=$2 environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/} pid=${pid%/environ}
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] || continue
    tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "$mark" && echo "$pid"
  done
  return 0
}
