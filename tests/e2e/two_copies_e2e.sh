#!/usr/bin/env bash
# End-to-end test of two copies started at the same moment over one data folder, many times: each
# round releases both copies together from a gate, both must show their main window with no error
# box, and the data folder must then hold exactly the 68 recordings, byte for byte, and no
# temporary file. The data folder lasts from round to round, so every round after the first also
# rewrites files that are there.
#
# Usage: two_copies_e2e.sh PROGRAM X11_WINDOW RECORDINGS_FOLDER [ROUNDS]
# Needs: Xvfb, xdotool, pulseaudio, pactl, flock, cmp.
set -u

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW RECORDINGS_FOLDER [ROUNDS]" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2 RECORDINGS=$3 ROUNDS=${4:-12}
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool pulseaudio pactl flock cmp

declare -A FOLDER=([b]=Bandit [d]=Dolg [s]=Svoboda [v]=Voenie [m]=Monolith [o]=Odinochka)
shopt -s nullglob
sources=("$RECORDINGS"/[bdsvmo]joke_*.mp3)
shopt -u nullglob
[ ${#sources[@]} -eq 68 ] || fail "$RECORDINGS holds ${#sources[@]} of the 68 recordings"

session_start || fail "the session did not start"
data=$SESSION_DIR/data
root=$data/Temp/Virariza_Tulv
gate=$SESSION_DIR/gate
mkdir -p "$data"

# Both copies wait for a shared lock on the gate while this script holds it exclusively; releasing
# it lets both go at once, so their unpacking overlaps.
start_gated() {
  local -n gated_pid_out=$1
  session_spawn gated_pid_out env XDG_DATA_HOME="$data" bash -c 'flock -s "$1" true && exec "$2"' gate "$gate" "$PROGRAM"
}

# Prints why a round failed, or nothing.
round_fault() {
  local first=$1 second=$2 pid window files source name target
  for pid in "$first" "$second"; do
    tulv_wait_window window "$pid" 2>"$SESSION_DIR/wait.log" || {
      tail -n1 "$SESSION_DIR/wait.log"
      return
    }
    [ -z "$(tulv_boxes "$pid")" ] || {
      echo "pid $pid shows an error box"
      return
    }
  done
  files=$(find "$root" -type f | wc -l)
  [ "$files" -eq 68 ] || {
    echo "$root holds $files files: $(find "$root" -type f -name '.*' -printf '%f ')"
    return
  }
  for source in "${sources[@]}"; do
    name=$(basename "$source")
    target=$root/${FOLDER[${name:0:1}]}/${name:1}
    cmp -s "$source" "$target" || {
      echo "$target differs from $source"
      return
    }
  done
}

failures=0
for round in $(seq "$ROUNDS"); do
  exec {gate_fd}>"$gate"
  flock -x "$gate_fd"
  start_gated first
  start_gated second
  # Both copies reach the gate before it opens.
  sleep 0.3
  flock -u "$gate_fd"
  exec {gate_fd}>&-
  fault=$(round_fault "$first" "$second")
  if [ -n "$fault" ]; then
    failures=$((failures + 1))
    session_log "round $round: $fault"
  fi
  for pid in "$first" "$second"; do
    kill -TERM "$pid" 2>/dev/null
    wait_exit status "$pid" 10 || exit 1
  done
done
session_log "$failures of $ROUNDS rounds of two simultaneous starts failed"
[ "$failures" -eq 0 ] || fail "two copies started together disturbed each other"
session_log "PASS"
