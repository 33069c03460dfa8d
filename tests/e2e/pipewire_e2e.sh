#!/usr/bin/env bash
# End-to-end test of the player on PipeWire alone: a private PipeWire with WirePlumber and one null
# sink, no PulseAudio and no PipeWire PulseAudio layer, so the automatic choice of output finds
# nothing real and the player has to name PipeWire's own sink. A play press must make a stream
# that carries the program's name, icon and the joke's title, and that sounds: the null sink's
# monitor, recorded with pw-record, holds the joke's sound, matched against a reference decode.
#
# Usage: pipewire_e2e.sh PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER
# Needs: Xvfb, xdotool, dbus-daemon, pipewire, wireplumber, pw-cli, pw-dump, pw-record, mpg123,
# python3, and GStreamer's PipeWire plugin.
set -u

if [ $# -ne 4 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2 AUDIO_COMPARE=$3 RECORDINGS=$4
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool dbus-daemon pipewire wireplumber pw-cli pw-dump pw-record mpg123 python3

# Page coordinates on "Долг" (the second tab): Image28 plays Dolg/joke_5.mp3.
PLAY_X=345 PLAY_Y=135

SESSION_AUDIO=none session_start || fail "cannot start Xvfb"
work=$SESSION_DIR/work
mkdir -p "$work"

step "PipeWire alone: a private bus, pipewire, wireplumber and a null sink"
bus="unix:path=$SESSION_DIR/bus"
session_spawn busd dbus-daemon --session --nofork --address="$bus"
for _ in $(seq 50); do [ -S "$SESSION_DIR/bus" ] && break; sleep 0.1; done
[ -S "$SESSION_DIR/bus" ] || fail "the private session bus did not start"
session_spawn pw env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" pipewire 2>"$work/pipewire.log"
for _ in $(seq 100); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.1; done
pw-cli info 0 >/dev/null 2>&1 || fail "PipeWire did not start: $(tail -n3 "$work/pipewire.log")"
session_spawn wp env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" wireplumber 2>"$work/wireplumber.log"
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=e2e-null
  media.class=Audio/Sink audio.position=[FL FR] object.linger=true }' >/dev/null ||
  fail "cannot create the null sink"
# WirePlumber makes the only sink the default one.
for _ in $(seq 100); do
  pw-dump 2>/dev/null | grep -q '"default.audio.sink"' && break
  sleep 0.1
done
[ -S "$SESSION_DIR/pulse/native" ] && fail "a PulseAudio socket exists; this test needs PipeWire alone"

step "a play press on \"Долг\""
with_full_leak_stacks tulv_start player "$PROGRAM" "$SESSION_DIR/data"
tulv_wait_window window "$player" || exit 1
xdotool windowfocus --sync "$window" key ctrl+Tab
sleep 0.3
session_spawn recorder pw-record --target e2e-null --rate 44100 --channels 1 --format s16 \
  "$work/play.wav"
sleep 0.5
tulv_click "$window" $PLAY_X $PLAY_Y || fail "cannot find the page area on screen"

# The program's output stream, as PipeWire shows it to mixers.
stream=""
for _ in $(seq 50); do
  pw-dump >"$work/dump.json" 2>/dev/null
  stream=$(python3 - "$work/dump.json" "$player" <<'PY'
import json, sys
objects = json.load(open(sys.argv[1]))
def props(o):
    return (o.get("info") or {}).get("props") or {}
clients = {o["id"] for o in objects if str(props(o).get("application.process.id")) == sys.argv[2]}
for o in objects:
    p = props(o)
    if p.get("media.class") == "Stream/Output/Audio" and p.get("client.id") in clients:
        print("\t".join(str(p.get(k, "")) for k in
                        ("application.name", "application.icon_name", "media.title", "node.name")))
        break
PY
)
  [ -n "$stream" ] && break
  box=$(tulv_boxes "$player" | head -n1)
  [ -n "$box" ] && fail "an error box appeared instead of the sound"
  sleep 0.1
done
[ -n "$stream" ] || fail "PipeWire shows no output stream of the player"
IFS=$'\t' read -r app icon title node <<<"$stream"
session_log "the player's stream: application.name=\"$app\" application.icon_name=\"$icon\"" \
  "media.title=\"$title\" node.name=\"$node\""
[ "$app" = "Анекдоты Tulv" ] || fail "the stream's application.name is \"$app\""
[ "$icon" = "io.github.tulv.AnekdotyTulv" ] || fail "the stream's application.icon_name is \"$icon\""
[ "$title" = "Про грибы." ] || fail "the stream's media.title is \"$title\""

sleep 4
kill -INT "$recorder"
wait "$recorder" 2>/dev/null
[ -s "$work/play.wav" ] || fail "pw-record wrote nothing"
mpg123 -q -m -w "$work/djoke_5.wav" "$RECORDINGS/djoke_5.mp3" || fail "mpg123 cannot decode djoke_5.mp3"
level=$("$AUDIO_COMPARE" rms "$work/play.wav") || fail "cannot measure the recording"
session_log "level of the null sink's monitor while playing: $level of full scale"
"$AUDIO_COMPARE" match "$work/play.wav" "$work/djoke_5.wav" >"$work/match" || fail "cannot compare the sound"
read -r correlation lag _ <"$work/match"
session_log "the monitor matches Dolg/joke_5.mp3 with correlation $correlation, $lag ms after the capture began"
awk -v c="$correlation" 'BEGIN { exit !(c >= 0.9) }' || fail "the sound on the sink is not the joke (correlation $correlation)"

step "SIGTERM ends the player"
kill -TERM "$player"
wait_exit status "$player" 10 || exit 1
[ "$status" -eq 0 ] || fail "the player exited with $status after SIGTERM"
session_log "PASS"
