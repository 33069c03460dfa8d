#!/usr/bin/env bash
# End-to-end test of the real executable on a private X server and PulseAudio null sink:
#   - the window appears and the 68 recordings are unpacked byte for byte;
#   - a stop press with nothing open brings up the error box;
#   - Ctrl+Tab to "Долг" and a press on Image28 plays Dolg/joke_5.mp3 from its start, recognised
#     against its reference decode and told apart from other recordings;
#   - a stop press silences it;
#   - a second copy runs beside the first; closing the first while it plays ends it with exit
#     code 0, silences it and leaves the second running;
#   - SIGTERM ends the second copy while it plays, with exit code 0.
#
# Usage: run_e2e.sh PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER
# Needs: Xvfb, xdotool, pulseaudio, pactl, parec, mpg123.
set -u

if [ $# -ne 4 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW AUDIO_COMPARE RECORDINGS_FOLDER" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2 AUDIO_COMPARE=$3 RECORDINGS=$4
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool pulseaudio pactl parec mpg123 awk cmp

# The recordings are named by category letter and number: djoke_5.mp3 is Dolg/joke_5.mp3.
declare -A FOLDER=([b]=Bandit [d]=Dolg [s]=Svoboda [v]=Voenie [m]=Monolith [o]=Odinochka)
shopt -s nullglob
sources=("$RECORDINGS"/[bdsvmo]joke_*.mp3)
shopt -u nullglob
[ ${#sources[@]} -eq 68 ] ||
  fail "$RECORDINGS holds ${#sources[@]} of the 68 recordings; the test needs all of them embedded"

# Silence from the null sink is exact zeros; the quietest speech stretch lies far above this.
SILENCE=0.001
RATE=44100
export CAPTURE_RATE=$RATE

# Records the null sink's monitor into FILE until record_stop. Returns once sound data flows: the
# first connection to the server can take a while when the machine is busy.
record_start() {
  RECORDING=$1
  session_spawn RECORDER parec -d e2e.monitor --raw --format=s16le --rate=$RATE --channels=1 \
    --latency-msec=20 "$RECORDING"
  for _ in $(seq 100); do
    [ -s "$RECORDING" ] && return 0
    alive "$RECORDER" || fail "parec ended before recording anything"
    sleep 0.05
  done
  fail "parec recorded nothing within 5 s"
}

record_stop() {
  kill -TERM "$RECORDER" 2>/dev/null
  wait "$RECORDER" 2>/dev/null
}

seconds_of() { awk -v bytes="$(stat -c %s "$1")" -v rate=$RATE 'BEGIN { printf "%.3f", bytes / 2 / rate }'; }

rms() { "$AUDIO_COMPARE" rms "$@" || fail "cannot measure $1"; }

below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Checks the last SECONDS of FILE.
expect_silence() {
  local what=$1 file=$2 seconds=$3 level from
  from=$(awk -v all="$(seconds_of "$file")" -v s="$seconds" 'BEGIN { print all - s }')
  below 0 "$from" || fail "$what: the capture is shorter than $seconds s"
  level=$(rms "$file" "$from") || exit 1
  session_log "$what: RMS $level in the last $seconds s"
  below "$level" "$SILENCE" || fail "$what: expected silence, got RMS $level"
}

expect_sound() {
  local what=$1 file=$2 level
  level=$(rms "$file") || exit 1
  session_log "$what: RMS $level"
  below "$SILENCE" "$level" || fail "$what: expected sound, the sink was silent"
}

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

visible_main_windows() { xdotool search --onlyvisible --name 'Tulv v0\.2' 2>/dev/null | sort; }

session_start || fail "cannot start Xvfb and PulseAudio"
work=$SESSION_DIR/work
mkdir -p "$work"
data=$SESSION_DIR/data

step "start: the window appears and the recordings are unpacked"
tulv_start first "$PROGRAM" "$data"
tulv_wait_window first_window "$first" || exit 1
session_log "main window $first_window of pid $first at $(xdotool getwindowgeometry "$first_window" | grep Position)"

root=$data/Temp/Virariza_Tulv
unpacked=$(find "$root" -type f 2>/dev/null | wc -l)
[ "$unpacked" -eq 68 ] || fail "$root holds $unpacked files, expected 68"
for source in "${sources[@]}"; do
  name=$(basename "$source")
  target=$root/${FOLDER[${name:0:1}]}/${name:1}
  cmp -s "$source" "$target" || fail "$target is missing or differs from $source"
done
session_log "68 unpacked files equal their sources"

step "a stop press with nothing open shows the error box"
tulv_click "$first_window" 380 20 || fail "cannot find the page area on screen"
box=""
for _ in $(seq 50); do
  box=$(tulv_boxes "$first" | head -n1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no error box within 5 s of a stop press with nothing open"
# The box is captioned with the application's title: the executable's name up to its first dot,
# lower case after the first character.
base=$(basename "$PROGRAM")
base=${base%%.*}
caption=$(xdotool getwindowname "$box")
[ "$caption" = "${base:0:1}${base:1}" ] || [ "$caption" = "${base:0:1}${base:1,,}" ] ||
  fail "a window captioned '$caption' appeared, not an error box captioned with the title"
session_log "error box '$caption' appeared; answering it with Return"
xdotool windowfocus --sync "$box" key Return
for _ in $(seq 50); do
  tulv_boxes "$first" | grep -qx "$box" || break
  sleep 0.1
done
! tulv_boxes "$first" | grep -qx "$box" ||
  fail "the error box did not close on Return"
alive "$first" || fail "the program ended after the error box"

step "Ctrl+Tab to \"Долг\", press Image28: Dolg/joke_5.mp3 plays from its start"
for ref in djoke_5 bjoke_5 djoke_4 djoke_6; do
  mpg123 -q -m -w "$work/$ref.wav" "$RECORDINGS/$ref.mp3" || fail "mpg123 cannot decode $ref.mp3"
done
xdotool windowfocus --sync "$first_window" key ctrl+Tab
sleep 0.3
record_start "$work/play.raw"
tulv_click "$first_window" 345 135 || fail "cannot find the page area on screen"
played_at=$(now)
sleep 4
record_stop
"$AUDIO_COMPARE" match "$work/play.raw" "$work"/{djoke_5,bjoke_5,djoke_4,djoke_6}.wav >"$work/match" ||
  fail "cannot compare the capture"
sed 's/^/    envelope correlation, lag ms, reference: /' "$work/match" >&2
expected=$(awk 'NR == 1 { print $1 }' "$work/match")
runner_up=$(awk 'NR > 1 && $1 > m { m = $1 } END { print m + 0 }' "$work/match")
below 0.8 "$expected" || fail "the capture does not match Dolg/joke_5.mp3 (correlation $expected)"
below "$(awk -v a="$runner_up" 'BEGIN { print a + 0.2 }')" "$expected" ||
  fail "the capture matches another recording nearly as well ($runner_up vs $expected)"

step "a stop press silences it"
elapsed=$(since "$played_at")
# Where the recording would still be sounding without the stop press.
loud=$(rms "$work/djoke_5.wav" "$elapsed" "$(awk -v e="$elapsed" 'BEGIN { print e + 1.5 }')") || exit 1
below "$SILENCE" "$loud" || fail "the reference is silent at ${elapsed} s, the stop check would prove nothing"
record_start "$work/stopped.raw"
tulv_click "$first_window" 380 145 || fail "cannot find the page area on screen"
sleep 1.3
record_stop
expect_silence "after the stop press" "$work/stopped.raw" 1

step "a second copy runs beside the first"
tulv_click "$first_window" 345 135 || fail "cannot find the page area on screen"
tulv_start second "$PROGRAM" "$data"
tulv_wait_window second_window "$second" || exit 1
[ "$second_window" != "$first_window" ] || fail "both copies report the same window"
windows=$(visible_main_windows | tr '\n' ' ')
[ "$(visible_main_windows | wc -l)" -eq 2 ] || fail "expected two main windows, found: $windows"
alive "$first" || fail "the first copy ended when the second started"
record_start "$work/both.raw"
sleep 1
record_stop
expect_sound "the first copy still plays" "$work/both.raw"

step "closing the first copy while it plays: exit code 0, silence, the second goes on"
record_start "$work/closed.raw"
"$X11_WINDOW" close "$first_window" || fail "cannot ask the window to close"
wait_exit status "$first" 10 || exit 1
[ "$status" -eq 0 ] || fail "the first copy exited with $status after its window was closed"
session_log "the first copy exited with 0"
sleep 1.2
record_stop
expect_silence "after the first copy ended" "$work/closed.raw" 1
alive "$second" || fail "the second copy ended with the first"
[ "$(visible_main_windows)" = "$second_window" ] || fail "the second copy's window is gone"

step "SIGTERM while a recording plays: exit code 0"
tulv_click "$second_window" 345 15 || fail "cannot find the page area on screen"
record_start "$work/second.raw"
sleep 1.5
record_stop
expect_sound "the second copy plays Bandit/joke_1.mp3" "$work/second.raw"
kill -TERM "$second"
wait_exit status "$second" 10 || exit 1
[ "$status" -eq 0 ] || fail "the second copy exited with $status after SIGTERM"
session_log "the second copy exited with 0"

session_log "PASS"
