#!/usr/bin/env bash
# End-to-end test of two copies unpacking over one data folder at the same moment, many times: each
# round holds both copies inside their unpacking and releases them together, both must show their
# main window with no error box, and the data folder must then hold exactly the 68 recordings, byte
# for byte, and no temporary file. The data folder lasts from round to round, so every round after
# the first also rewrites files that are there.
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

e2e_begin Xvfb xdotool pulseaudio pactl flock cmp readlink

declare -A FOLDER=([b]=Bandit [d]=Dolg [s]=Svoboda [v]=Voenie [m]=Monolith [o]=Odinochka)
shopt -s nullglob
sources=("$RECORDINGS"/[bdsvmo]joke_*.mp3)
shopt -u nullglob
[ ${#sources[@]} -eq 68 ] || fail "$RECORDINGS holds ${#sources[@]} of the 68 recordings"

session_start || fail "the session did not start"
data=$SESSION_DIR/data
root=$data/Temp/Virariza_Tulv
release=$SESSION_DIR/release
held=$SESSION_DIR/held
categories=()
for folder in "${FOLDER[@]}"; do
  categories+=("$root/$folder")
done
# The category folders exist from the start, so that the copies meet their locks in every round.
mkdir -p "${categories[@]}"

# A copy takes a shared lock on every category folder before it writes anything and waits for it
# while someone holds the folder exclusively. This script holds all six, sees both copies waiting,
# and lets them go together, so their unpacking certainly overlaps.
hold_folders() {
  local -n holder_out=$1
  local command=(bash -c 'touch "$1"; until [ -e "$2" ]; do sleep 0.01; done' hold "$held" "$release")
  for folder in "${categories[@]}"; do
    command=(flock -x "$folder" "${command[@]}")
  done
  rm -f "$held" "$release"
  "${command[@]}" &
  holder_out=$!
  for _ in $(seq 500); do
    [ -e "$held" ] && return 0
    sleep 0.01
  done
  return 1
}

# True while PID has a category folder open: it is inside its unpacking, before the first write.
waits_at_lock() {
  local link
  for link in /proc/"$1"/fd/*; do
    case " ${categories[*]} " in *" $(readlink "$link" 2>/dev/null) "*) return 0 ;; esac
  done
  return 1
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
  hold_folders holder || fail "round $round: the category folders could not be locked"
  session_spawn first env XDG_DATA_HOME="$data" "$PROGRAM"
  session_spawn second env XDG_DATA_HOME="$data" "$PROGRAM"
  # Each copy waits 5 s for each of the six folders, so both stay before their first write for
  # longer than this wait lasts.
  for _ in $(seq 200); do
    waits_at_lock "$first" && waits_at_lock "$second" && break
    sleep 0.1
  done
  waits_at_lock "$first" && waits_at_lock "$second" || fail "round $round: the copies never met at the folder locks"
  touch "$release"
  wait "$holder"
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
