# Helpers for the end-to-end tests of the desktop's media controls, sourced after session.sh:
#
#   bus_start PID_VAR ADDRESS_VAR  starts a private session bus daemon of this test
#   bus_names ADDRESS              the MPRIS names on that bus (waits at most 2 s for the answer)
#   wait_registered ADDRESS NAME   waits up to 10 s for NAME to be on the bus
#   streams_of PID                 the properties of the program's sound streams that are not corked
#   wait_streams PID playing|silent  waits up to 10 s for its streams to be so
#   wait_title PID TITLE           waits up to 10 s for its running stream to be titled TITLE

bus_start() {
  local -n bus_pid_out=$1
  local -n bus_address_out=$2
  local file
  file=$(mktemp "$SESSION_DIR/bus-address.XXXXXX")
  session_spawn bus_pid_out dbus-daemon --session --nofork --print-address=1 >"$file"
  bus_address_out=""
  for _ in $(seq 100); do
    bus_address_out=$(head -n1 "$file")
    [ -n "$bus_address_out" ] && return 0
    sleep 0.1
  done
  session_log "FAIL: dbus-daemon gave no address"
  return 1
}

bus_names() {
  dbus-send --bus="$1" --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '"org\.mpris\.[^"]*"' | tr -d '"'
}

wait_registered() {
  for _ in $(seq 100); do
    bus_names "$1" | grep -qx "$2" && return 0
    sleep 0.1
  done
  session_log "FAIL: $2 is not on the bus within 10 s"
  return 1
}

streams_of() {
  pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input/ { if (block != "" && mine && !corked) print block; block = ""; mine = 0; corked = 0 }
    /Corked: yes/ { corked = 1 }
    $0 ~ "application.process.id = \"" pid "\"" { mine = 1 }
    { block = block $0 "\n" }
    END { if (block != "" && mine && !corked) print block }'
}

wait_streams() {
  for _ in $(seq 100); do
    if [ "$2" = playing ]; then [ -n "$(streams_of "$1")" ] && return 0
    else [ -z "$(streams_of "$1")" ] && return 0; fi
    sleep 0.1
  done
  session_log "FAIL: pid $1 is not $2 within 10 s"
  return 1
}

wait_title() {
  local got=""
  for _ in $(seq 100); do
    got=$(streams_of "$1" | sed -n 's/^[[:space:]]*media\.title = "\(.*\)"$/\1/p' | tail -n1)
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  session_log "FAIL: the sound stream is titled '$got', expected '$2'"
  return 1
}
