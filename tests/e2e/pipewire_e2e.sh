#!/usr/bin/env bash
# End-to-end test of the player on PipeWire, with WirePlumber, on either of its two faces:
#   alone  no PulseAudio and no PipeWire PulseAudio layer, so the automatic choice of output finds
#          nothing real and the player has to name PipeWire's own sink;
#   pulse  with PipeWire's PulseAudio layer, which the automatic choice finds as a PulseAudio
#          server.
# With a null sink, a play press must make a stream that carries the program's name, icon and the
# joke's title as PipeWire shows them to mixers, and that sounds: the null sink's monitor,
# recorded with pw-record, holds the joke's sound, matched against a reference decode. Then the
# faults, each told by one error box, as on PulseAudio: the sink removed while a joke plays, a
# press with no sink at all (the PulseAudio layer then offers a stand-in "Dummy Output" that nobody
# hears) and one made the moment a new sink has gone again say "No audio output is available.";
# PipeWire frozen while a joke plays, and a press while it is frozen, say "The audio output does not
# respond."; PipeWire killed while a joke plays, and a press after that, say "No audio output is
# available.".
#
# Usage: pipewire_e2e.sh alone|pulse PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER
# Needs: Xvfb, xdotool, xclip, dbus-daemon, pipewire, wireplumber, pw-cli, pw-dump, pw-record,
# mpg123, python3, GStreamer's PipeWire plugin; for "pulse" also pipewire-pulse and pactl.
set -u

if [ $# -ne 5 ]; then
  echo "usage: $0 alone|pulse PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER" >&2
  exit 2
fi
LAYER=$1 PROGRAM=$2 X11_WINDOW=$3 AUDIO_COMPARE=$4 RECORDINGS=$5
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"
# shellcheck source=pipewire.sh
source "$(dirname "$0")/pipewire.sh"
# shellcheck source=press_checks.sh
source "$(dirname "$0")/press_checks.sh"

tools=(Xvfb xdotool xclip dbus-daemon pipewire wireplumber pw-cli pw-dump pw-record mpg123 python3)
[ "$LAYER" = pulse ] && tools+=(pipewire-pulse pactl)
e2e_begin "${tools[@]}"

# Page coordinates on "Долг" (the second tab): Image28 plays Dolg/joke_5.mp3; the stop button
# beside it.
PLAY_X=345 PLAY_Y=135 STOP_X=380 STOP_Y=145
PRESS_ANSWER_S=5 FAULT_TOLD_S=10

SESSION_AUDIO=none session_start || fail "cannot start Xvfb"
work=$SESSION_DIR/work
mkdir -p "$work"

step "PipeWire ($LAYER) with WirePlumber and a null sink; a play press on \"Долг\""
pipewire_start "$LAYER" || exit 1
pipewire_null_sink e2e-null || exit 1
with_full_leak_stacks tulv_start player "$PROGRAM" "$SESSION_DIR/data"
tulv_wait_window window "$player" || exit 1
xdotool windowfocus --sync "$window" key ctrl+Tab
sleep 0.3
session_spawn recorder pw-record --target e2e-null --rate 44100 --channels 1 --format s16 \
  "$work/play.wav"
# WirePlumber links the recorder to the monitor a moment after it starts; a capture that began
# unlinked would hold nothing of the joke.
pipewire_wait_linked "$recorder" || exit 1
tulv_click "$window" $PLAY_X $PLAY_Y || fail "cannot find the page area on screen"

stream=""
for _ in $(seq 50); do
  stream=$(pipewire_stream_of "$player")
  # Through the PulseAudio layer the node shows a moment before the stream's own properties reach
  # it; wait for the title, and judge what is there once the time is up.
  [ -n "$stream" ] && [ "$(cut -f3 <<<"$stream")" = "Про грибы." ] && break
  if [ -n "$(tulv_boxes "$player" | head -n1)" ]; then
    box_text text "$player" "$(now_ns)"
    fail "an error box appeared instead of the sound: \"$text\""
  fi
  sleep 0.1
done
[ -n "$stream" ] || fail "PipeWire shows no output stream of the player"
IFS=$'\t' read -r app icon title name node <<<"$stream"
session_log "the player's stream: application.name=\"$app\" application.icon-name=\"$icon\"" \
  "media.title=\"$title\" media.name=\"$name\" node.name=\"$node\""
[ "$app" = "Анекдоты Tulv" ] || fail "the stream's application.name is \"$app\""
[ "$icon" = "io.github.tulv.AnekdotyTulv" ] || fail "the stream's application.icon-name is \"$icon\""
[ "$title" = "Про грибы." ] || fail "the stream's media.title is \"$title\""
# Mixers list a stream by its media.name.
[ "$name" = "Про грибы." ] || fail "the stream's media.name is \"$name\""

sleep 4
kill -INT "$recorder"
wait "$recorder" 2>/dev/null
[ -s "$work/play.wav" ] || fail "pw-record wrote nothing"
# The joke pressed first, then three others: the capture must match it, and clearly better than
# any other (as the PulseAudio test judges it: a capture that a loaded machine broke up a little
# still matches its own recording far better than another one).
for joke in djoke_5 bjoke_5 djoke_4 djoke_6; do
  mpg123 -q -m -w "$work/$joke.wav" "$RECORDINGS/$joke.mp3" || fail "mpg123 cannot decode $joke.mp3"
done
level=$("$AUDIO_COMPARE" rms "$work/play.wav") || fail "cannot measure the recording"
session_log "level of the null sink's monitor while playing: $level of full scale"
"$AUDIO_COMPARE" match "$work/play.wav" "$work"/{djoke_5,bjoke_5,djoke_4,djoke_6}.wav >"$work/match" ||
  fail "cannot compare the sound"
read -r correlation lag _ <"$work/match"
runner_up=$(awk 'NR > 1 && $1 > m { m = $1 } END { print m + 0 }' "$work/match")
session_log "the monitor matches Dolg/joke_5.mp3 with correlation $correlation, $lag ms after the capture began;" \
  "the best of three other jokes: $runner_up"
awk -v c="$correlation" 'BEGIN { exit !(c >= 0.8) }' || fail "the sound on the sink is not the joke (correlation $correlation)"
awk -v c="$correlation" -v r="$runner_up" 'BEGIN { exit !(c >= r + 0.2) }' ||
  fail "the sound matches another joke nearly as well ($runner_up vs $correlation)"

step "the sink removed while a joke plays, no sink at all, a sink gone just before a press"
expect_lost_stream "the sink removed during playback" "No audio output is available." \
  pipewire_remove_sink e2e-null
expect_box "no sink, play" $PLAY_X $PLAY_Y "No audio output is available."
pipewire_null_sink e2e-null-2 || exit 1
pipewire_destroy_sink e2e-null-2 || exit 1
expect_box "a press just after the sink went" $PLAY_X $PLAY_Y "No audio output is available."

step "PipeWire frozen (SIGSTOP) while a joke plays, then killed while a joke plays"
pipewire_null_sink e2e-null-3 || exit 1
expect_plays "a sink again"
expect_lost_stream "PipeWire frozen during playback" "The audio output does not respond." \
  kill -STOP "$PIPEWIRE_PID"
expect_box "PipeWire frozen, play" $PLAY_X $PLAY_Y "The audio output does not respond."
kill -CONT "$PIPEWIRE_PID"
expect_lost_stream "PipeWire killed during playback" "No audio output is available." \
  kill -KILL "$PIPEWIRE_PID"
expect_box "PipeWire killed, play" $PLAY_X $PLAY_Y "No audio output is available."

step "SIGTERM ends the player"
kill -TERM "$player"
wait_exit status "$player" 10 || exit 1
[ "$status" -eq 0 ] || fail "the player exited with $status after SIGTERM"
session_log "PASS"
