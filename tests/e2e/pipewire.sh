# Helpers for the end-to-end tests on PipeWire, sourced after session.sh and media_bus.sh, in a
# session started with SESSION_AUDIO=none:
#
#   pipewire_start alone|pulse  starts PipeWire and WirePlumber on a private session bus, with no
#                               sink, and sets PIPEWIRE_PID; with "pulse" also PipeWire's PulseAudio
#                               layer, serving at PULSE_SERVER; with "alone" nothing serves there
#   pipewire_null_sink NAME     makes a null sink NAME and waits until WirePlumber makes it the
#                               default one and links a new stream to it
#   pipewire_remove_sink NAME   removes the sink NAME and waits until PipeWire shows it no more,
#                               nor WirePlumber as the default one
#   pipewire_destroy_sink NAME  removes the sink NAME and returns at once, while WirePlumber may
#                               still hold it as the default one
#   pipewire_wait_linked PID    waits until the stream of process PID (a recorder, a player) is
#                               linked to a node, up to 10 s
#   pipewire_stream_of PID      the application.name, application.icon-name, media.title,
#                               media.name and node.name of the output stream of process PID, tab-separated, as
#                               PipeWire shows it to mixers; nothing while there is none
#
# Logs go to $SESSION_DIR/pipewire; every process is started through session_spawn.

pipewire_start() {
  local layer=$1 bus busd pw wp pwpulse
  mkdir -p "$SESSION_DIR/pipewire"
  bus_start busd bus || return 1
  session_spawn pw env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" pipewire 2>"$SESSION_DIR/pipewire/pipewire.log"
  PIPEWIRE_PID=$pw
  for _ in $(seq 100); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.1; done
  if ! pw-cli info 0 >/dev/null 2>&1; then
    session_log "FAIL: PipeWire did not start: $(tail -n3 "$SESSION_DIR/pipewire/pipewire.log")"
    return 1
  fi
  session_spawn wp env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" wireplumber 2>"$SESSION_DIR/pipewire/wireplumber.log"
  case $layer in
    alone)
      if [ -S "${PULSE_SERVER#unix:}" ]; then
        session_log "FAIL: a PulseAudio socket exists; PipeWire must run alone"
        return 1
      fi
      ;;
    pulse)
      # The layer listens in PULSE_RUNTIME_PATH, where PULSE_SERVER points.
      session_spawn pwpulse env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" pipewire-pulse \
        2>"$SESSION_DIR/pipewire/pipewire-pulse.log"
      for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
      if ! pactl info 2>/dev/null | grep -q 'Server Name: PulseAudio (on PipeWire'; then
        session_log "FAIL: PipeWire's PulseAudio layer does not answer at $PULSE_SERVER:" \
          "$(tail -n3 "$SESSION_DIR/pipewire/pipewire-pulse.log")"
        return 1
      fi
      ;;
    *)
      session_log "FAIL: pipewire_start takes alone or pulse, not '$layer'"
      return 1
      ;;
  esac
  session_log "PipeWire ($layer) with WirePlumber on $bus"
}

pipewire_null_sink() {
  local name=$1
  pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$name
    media.class=Audio/Sink audio.position=[FL FR] object.linger=true }" >/dev/null || {
    session_log "FAIL: cannot create the null sink $name"
    return 1
  }
  local default=""
  for _ in $(seq 100); do
    default=$(pipewire_default_sink)
    [ "$default" = "$name" ] && break
    sleep 0.1
  done
  if [ "$default" != "$name" ]; then
    session_log "FAIL: WirePlumber did not make $name the default sink within 10 s"
    return 1
  fi
  # WirePlumber names the default sink a moment before its policy can link a stream to it, and a
  # stream that comes in between is told there is no sink. A stream of silence, linked and ended,
  # shows that the sink takes streams.
  local silence="$SESSION_DIR/pipewire/silence.wav" probe status
  [ -f "$silence" ] || python3 -c '
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); w.writeframes(bytes(2 * 44100 * 10))
' "$silence"
  session_spawn probe pw-play "$silence"
  pipewire_wait_linked "$probe"
  status=$?
  kill "$probe" 2>/dev/null
  wait "$probe" 2>/dev/null
  return $status
}

pipewire_node_id() {
  pw-dump 2>/dev/null | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if ((o.get("info") or {}).get("props") or {}).get("node.name") == sys.argv[1]:
        print(o["id"])
' "$1"
}

pipewire_destroy_sink() {
  local name=$1 id
  id=$(pipewire_node_id "$name")
  if [ -z "$id" ] || ! pw-cli destroy "$id" >/dev/null; then
    session_log "FAIL: cannot remove the sink $name"
    return 1
  fi
}

pipewire_remove_sink() {
  local name=$1
  pipewire_destroy_sink "$name" || return 1
  # WirePlumber lets go of it as the default sink a moment after PipeWire has removed it.
  for _ in $(seq 100); do
    [ -z "$(pipewire_node_id "$name")" ] && [ "$(pipewire_default_sink)" != "$name" ] && return 0
    sleep 0.1
  done
  session_log "FAIL: the sink $name is still there, or still the default one, after 10 s"
  return 1
}

# The name of the default sink, as WirePlumber records it in PipeWire's metadata.
pipewire_default_sink() {
  pw-dump 2>/dev/null | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    for entry in o.get("metadata") or []:
        if entry.get("key") == "default.audio.sink":
            print((entry.get("value") or {}).get("name", ""))
'
}

pipewire_stream_of() {
  pw-dump 2>/dev/null | python3 -c '
import json, sys
objects = json.load(sys.stdin)
def props(o):
    return (o.get("info") or {}).get("props") or {}
clients = {o["id"] for o in objects if str(props(o).get("application.process.id")) == sys.argv[1]}
for o in objects:
    p = props(o)
    if p.get("media.class") == "Stream/Output/Audio" and p.get("client.id") in clients:
        print("\t".join(str(p.get(k, "")) for k in
                        ("application.name", "application.icon-name", "media.title", "media.name",
                         "node.name")))
        break
' "$1"
}

pipewire_wait_linked() {
  local pid=$1
  for _ in $(seq 100); do
    pw-dump 2>/dev/null | python3 -c '
import json, sys
objects = json.load(sys.stdin)
def props(o):
    return (o.get("info") or {}).get("props") or {}
clients = {o["id"] for o in objects if str(props(o).get("application.process.id")) == sys.argv[1]}
nodes = {o["id"] for o in objects if props(o).get("client.id") in clients
         and str(props(o).get("media.class", "")).startswith("Stream/")}
linked = any(o["type"].endswith("Link") and
             ((o.get("info") or {}).get("input-node-id") in nodes or
              (o.get("info") or {}).get("output-node-id") in nodes) for o in objects)
sys.exit(0 if linked else 1)
' "$pid" && return 0
    sleep 0.1
  done
  session_log "FAIL: the stream of process $pid was not linked within 10 s"
  return 1
}
