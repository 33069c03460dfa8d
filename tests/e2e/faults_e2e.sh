#!/usr/bin/env bash
# End-to-end test of the faults a user can meet, on the real executable with a private X server
# and a private PulseAudio that the test stops, kills and restarts. Every check reads the text of
# the error box (Ctrl+C in the box puts its message on the clipboard) or an exit code:
#   - a recording deleted, replaced by random bytes or by a FIFO: the play press ends in the error
#     box with a plain text, and a stop press then finds no device open;
#   - the audio server frozen (SIGSTOP) during playback: one box says "The audio output does not
#     respond."; a stop and a play press come back, the play with the same text, and the window
#     still answers; SIGTERM then ends it with 0;
#   - the audio server killed: "No audio output is available." (no silent fake output), also when
#     it is killed during playback (one box);
#   - the audio server restarted: the recording plays again, with no box;
#   - the null sink unloaded during playback: one box; a play press with no sink then says "No
#     audio output is available.", and so does one while only the stand-in "Dummy Output" of
#     module-always-sink is there; it plays again once the sink is back. With that stand-in
#     loaded, a sink unloaded during playback (the server moves the stream) is told by one box too.
# Each box is timed from the press or the fault that brought it, and the log shows the figures. A
# press that waits on the audio server holds the window for at most about a second, so its box
# must be up within PRESS_ANSWER_S seconds of the press, a bound that leaves room for a busy machine
# and still tells such a press from one that waits on the server.
#   - SIGTERM, SIGHUP and SIGINT while the start-up error box of a failed unpack is open: exit 0;
#     that box, about a path of some thousands of characters, stays within the screen;
#   - leftover temporary files of a killed start are gone after the next start.
#
# Usage: faults_e2e.sh PROGRAM X11_WINDOW RECORDINGS_FOLDER
# Needs: Xvfb, xdotool, xclip, pulseaudio, pactl.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW RECORDINGS_FOLDER" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2 RECORDINGS=$3
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=press_checks.sh
source "$(dirname "$0")/press_checks.sh"

e2e_begin Xvfb xdotool xclip pulseaudio pactl

# Page coordinates on "Долг" (the second tab): Image28 plays Dolg/joke_5.mp3; the stop button
# beside it.
PLAY_X=345 PLAY_Y=135 STOP_X=380 STOP_Y=145

PRESS_ANSWER_S=5 FAULT_TOLD_S=10

PULSE_PID=""
pulse_pid() {
  local pid
  for pid in $(cat "$SESSION_DIR/pids"); do
    alive "$pid" && grep -qa "server.pa" "/proc/$pid/cmdline" 2>/dev/null && { echo "$pid"; return 0; }
  done
  return 1
}

pulse_restart() {
  local pulse
  session_spawn pulse env -u DISPLAY pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --system=false --use-pid-file=false --disallow-exit -F "$SESSION_DIR/pulse/server.pa" \
    --log-target=file:"$SESSION_DIR/pulse/log2"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    alive "$pulse" || break
    sleep 0.1
  done
  fail "PulseAudio did not start again"
}

session_start || fail "cannot start Xvfb and PulseAudio"
data=$SESSION_DIR/data
dolg=$data/Temp/Virariza_Tulv/Dolg

step "leftovers of a killed start: the next start removes them"
mkdir -p "$dolg" "$data/Temp/Virariza_Tulv/Bandit"
: >"$dolg/.joke_5.mp3.k3x9q1.tmp"
: >"$data/Temp/Virariza_Tulv/Bandit/.joke_2.mp3.0a.tmp"
tulv_start player "$PROGRAM" "$data"
tulv_wait_window window "$player" || exit 1
left=$(find "$data" -name '.joke_*.tmp' | wc -l)
[ "$left" -eq 0 ] || fail "$left leftover temporary files are still there"
xdotool windowfocus --sync "$window" key ctrl+Tab
sleep 0.3

step "a recording deleted after start-up, pressed three times"
rm -f "$dolg/joke_5.mp3"
for round in 1 2 3; do
  expect_box "deleted ($round), play" $PLAY_X $PLAY_Y "The recording file \"$dolg/joke_5.mp3\" is missing."
  expect_box "deleted ($round), stop" $STOP_X $STOP_Y "No MCI device open."
done

step "a recording replaced by random bytes"
head -c 200000 /dev/urandom >"$dolg/joke_5.mp3"
expect_box "random bytes, play" $PLAY_X $PLAY_Y "The recording file is damaged or is not an MP3 file."
expect_box "random bytes, stop" $STOP_X $STOP_Y "No MCI device open."

step "a FIFO in place of the recording"
rm -f "$dolg/joke_5.mp3"
mkfifo "$dolg/joke_5.mp3"
expect_box "FIFO, play" $PLAY_X $PLAY_Y "The recording is not a regular file."
expect_box "FIFO, stop" $STOP_X $STOP_Y "No MCI device open."
rm -f "$dolg/joke_5.mp3"
cp "$RECORDINGS/djoke_5.mp3" "$dolg/joke_5.mp3"
expect_plays "restored"

step "the audio server frozen (SIGSTOP) during playback"
PULSE_PID=$(pulse_pid) || fail "cannot find the PulseAudio server of this session"
expect_lost_stream "frozen during playback" "The audio output does not respond." kill -STOP "$PULSE_PID"
expect_box "frozen, play" $PLAY_X $PLAY_Y "The audio output does not respond."
expect_box "frozen, stop" $STOP_X $STOP_Y "No MCI device open."
kill -CONT "$PULSE_PID"
expect_plays "thawed"

step "the audio server frozen (SIGSTOP) before a stop press"
tulv_click "$window" $PLAY_X $PLAY_Y || fail "cannot find the page area on screen"
sleep 0.5
kill -STOP "$PULSE_PID"
# The stop press with a frozen output gives its device up; nothing is shown for a stop.
tulv_click "$window" $STOP_X $STOP_Y || fail "the window did not take the stop press"
expect_box "frozen, play" $PLAY_X $PLAY_Y "The audio output does not respond."
expect_box "frozen, stop" $STOP_X $STOP_Y "No MCI device open."

step "SIGTERM while the audio server is frozen: exit code 0"
# The given-up devices still wait on the frozen server on their own threads.
kill -TERM "$player"
wait_exit status "$player" 10 || exit 1
[ "$status" -eq 0 ] || fail "the player exited with $status after SIGTERM with a frozen audio server"
tulv_start player "$PROGRAM" "$data"
tulv_wait_window window "$player" || exit 1
xdotool windowfocus --sync "$window" key ctrl+Tab
sleep 0.3

step "the audio server killed"
kill -KILL "$PULSE_PID"
kill -CONT "$PULSE_PID" 2>/dev/null
wait "$PULSE_PID" 2>/dev/null
expect_box "killed, play" $PLAY_X $PLAY_Y "No audio output is available."
expect_box "killed, stop" $STOP_X $STOP_Y "No MCI device open."

step "the audio server restarted"
pulse_restart
expect_plays "restarted"

step "the audio server killed during playback"
PULSE_PID=$(pulse_pid) || fail "cannot find the PulseAudio server of this session"
expect_lost_stream "killed during playback" "No audio output is available." kill -KILL "$PULSE_PID"
wait "$PULSE_PID" 2>/dev/null
pulse_restart
expect_plays "restarted again"

step "the null sink unloaded during playback, and no sink at all"
expect_lost_stream "sink unloaded during playback" "No audio output is available." \
  pactl unload-module module-null-sink
expect_box "no sink, play" $PLAY_X $PLAY_Y "No audio output is available."
expect_box "no sink, stop" $STOP_X $STOP_Y "No MCI device open."
# A desktop's PulseAudio keeps a stand-in sink, "Dummy Output", while no real one is left; it goes
# by itself when a real sink comes back.
pactl load-module module-always-sink >/dev/null || fail "cannot load module-always-sink"
pactl list short sinks | grep -q auto_null || fail "module-always-sink put in no stand-in sink"
expect_box "only the stand-in sink, play" $PLAY_X $PLAY_Y "No audio output is available."
expect_box "only the stand-in sink, stop" $STOP_X $STOP_Y "No MCI device open."
pactl load-module module-null-sink sink_name=e2e rate=44100 channels=2 >/dev/null ||
  fail "cannot load the null sink again"
expect_plays "the sink back"
# Now the server moves the stream of a sink that goes to the stand-in, and says nothing.
expect_lost_stream "sink unloaded during playback, onto the stand-in" "No audio output is available." \
  pactl unload-module module-null-sink
pactl load-module module-null-sink sink_name=e2e rate=44100 channels=2 >/dev/null ||
  fail "cannot load the null sink again"
expect_plays "the sink back again"

step "SIGTERM ends the player"
kill -TERM "$player"
wait_exit status "$player" 10 || exit 1
[ "$status" -eq 0 ] || fail "the player exited with $status after SIGTERM"

step "the session ends while the start-up error box is open"
# A plain file where the recordings' root belongs fails the unpacking at its first file; the path
# is some thousands of characters long.
long=$SESSION_DIR/long
for i in $(seq 14); do long=$long/$(printf 'folder%02d_%0200d' "$i" 0); done
mkdir -p "$long/Temp"
: >"$long/Temp/Virariza_Tulv"
for signal in TERM HUP INT; do
  session_spawn broken env XDG_DATA_HOME="$long" "$PROGRAM"
  box_text text "$broken" $(($(now_ns) + FAULT_TOLD_S * 1000000000)) || fail "SIG$signal: no start-up error box"
  wanted="Cannot create file \"$long/Temp/Virariza_Tulv/Odinochka/joke_1.mp3\". \"Virariza_Tulv\" in that path is a file, not a folder."
  [ "$text" = "$wanted" ] || fail "SIG$signal: the start-up box says \"${text:0:200}...\""
  if [ "$signal" = TERM ]; then
    eval "$(xdotool getwindowgeometry --shell "$BOX")"
    session_log "start-up box for a path of ${#long} characters: ${WIDTH} x ${HEIGHT} at $X, $Y"
    [ $((X + WIDTH)) -le 1280 ] && [ "$X" -ge 0 ] || fail "the box runs off the screen: $WIDTH wide at $X"
    [ $((Y + HEIGHT)) -le 1024 ] && [ "$Y" -ge 0 ] || fail "the box runs off the screen: $HEIGHT high at $Y"
    [ -n "${FAULTS_SCREENSHOT:-}" ] && import -window root "$FAULTS_SCREENSHOT"
  fi
  kill -"$signal" "$broken"
  wait_exit status "$broken" 10 || exit 1
  [ "$status" -eq 0 ] || fail "SIG$signal during the start-up box: exit code $status"
  session_log "SIG$signal during the start-up box: exit code 0"
done

session_log "PASS"
