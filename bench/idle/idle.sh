#!/usr/bin/env bash
# The cost of sitting idle: CPU time and wake-ups (voluntary context switches) of the player over a
# stretch with nothing open, after a recording has played to its end and after a stop press cut
# one short (in both the device stays open), beside an empty Qt window (idle_window). Runs on its
# own Xvfb and PulseAudio null sink (tests/e2e/session.sh).
#
# Usage: idle.sh PROGRAM IDLE_WINDOW X11_WINDOW [SECONDS]   (default 60 s per stretch)
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 PROGRAM IDLE_WINDOW X11_WINDOW [SECONDS]" >&2
  exit 2
fi
PROGRAM=$1 IDLE_WINDOW=$2 X11_WINDOW=$3 SECONDS_IDLE=${4:-60}
# shellcheck source=../../tests/e2e/session.sh
source "$(dirname "$0")/../../tests/e2e/session.sh"
trap session_stop EXIT
trap 'exit 130' INT TERM HUP
fail() {
  session_log "FAIL: $*"
  exit 1
}

TICK_MS=$((1000 / $(getconf CLK_TCK)))

# Prints one line per live thread: "tid voluntary involuntary run_ns name"; the run time is the
# thread's time on a processor from schedstat, in nanoseconds.
threads_of() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" -v name="$(tr ' ' '_' <"$task/comm" 2>/dev/null)" '
      FILENAME ~ /schedstat$/ { run = $1; next }
      /^voluntary_ctxt_switches/ { vol = $2 }
      /^nonvoluntary_ctxt_switches/ { invol = $2 }
      END { if (tid != "") print tid, vol, invol, run, name }' "$task/schedstat" "$task/status" 2>/dev/null
  done
}

# CPU time of the whole process in milliseconds (utime + stime, which keep the share of threads
# that have ended).
cpu_ms() {
  local stat rest
  read -r stat <"/proc/$1/stat" || return 1
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  echo $(((${12} + ${13}) * TICK_MS))
}

THREAD_REPORT=""

# Switches and run time are summed per thread over the threads alive at the end of the stretch,
# counting from zero for threads that began during it.
measure() {
  local name=$1 pid=$2 cpu_before cpu_after before after
  cpu_before=$(cpu_ms "$pid") || fail "$name: the process is gone"
  before=$(threads_of "$pid")
  sleep "$SECONDS_IDLE"
  cpu_after=$(cpu_ms "$pid") || fail "$name: the process ended while idle"
  after=$(threads_of "$pid")
  awk -v name="$name" -v s="$SECONDS_IDLE" -v cpu=$((cpu_after - cpu_before)) \
    -v threads_before="$(wc -l <<<"$before")" '
    NR == FNR { vol[$1] = $2; invol[$1] = $3; run[$1] = $4; next }
    { dv += $2 - vol[$1]; di += $3 - invol[$1]; dr += $4 - run[$1]; n++ }
    END { printf "%-34s %9d %9.1f %9d %9.1f %9d %5d->%d\n", name, cpu, dr / 1e6, dv, dv / s, di, threads_before, n }
  ' <(echo "$before") <(echo "$after")
  THREAD_REPORT+="$name: wake-ups by thread:"$(awk '
    NR == FNR { vol[$1] = $2; next }
    $2 - vol[$1] > 0 { printf " %s %d;", $5, $2 - vol[$1] }' <(echo "$before") <(echo "$after"))$'\n'
}

settle() { sleep 2; }

session_start || fail "cannot start Xvfb and PulseAudio"

session_spawn floor "$IDLE_WINDOW"
for _ in $(seq 100); do
  [ -n "$(xdotool search --all --onlyvisible --pid "$floor" --name 'idle window' 2>/dev/null)" ] && break
  sleep 0.1
done
settle

printf '%s s per stretch; CPU from /proc/PID/stat (%d ms ticks) and from the threads'"'"' schedstat\n\n' \
  "$SECONDS_IDLE" "$TICK_MS"
printf '%-34s %9s %9s %9s %9s %9s %8s\n' "" "cpu ms" "run ms" "wake-ups" "per s" "preempt" "threads"
measure "empty Qt window (floor)" "$floor"
kill -TERM "$floor"

data=$SESSION_DIR/data
tulv_start player "$PROGRAM" "$data"
tulv_wait_window window "$player" || exit 1
settle
measure "player, nothing open" "$player"

# The shortest recording of the first page is played to its end; the longest is cut short.
best="" best_bytes="" longest="" longest_bytes=""
for n in 1 2 3 4 5 6 7 8 9; do
  bytes=$(mpg123 -q -s -m "$data/Temp/Virariza_Tulv/Bandit/joke_$n.mp3" 2>/dev/null | wc -c)
  if [ -z "$best" ] || [ "$bytes" -lt "$best_bytes" ]; then best=$n best_bytes=$bytes; fi
  if [ -z "$longest" ] || [ "$bytes" -gt "$longest_bytes" ]; then longest=$n longest_bytes=$bytes; fi
done
rate=$(mpg123 -q -m -w - "$data/Temp/Virariza_Tulv/Bandit/joke_$best.mp3" 2>/dev/null | head -c 28 | od -An -tu4 -j24 | tr -d ' ')
length=$(awk -v b="$best_bytes" -v r="$rate" 'BEGIN { printf "%.1f", b / 2 / r }')
row_y() { echo $((15 + 30 * ($1 - 1))); }
tulv_click "$window" 345 "$(row_y "$best")" || fail "cannot find the page area on screen"
sleep 1
streams=$(pactl list short sink-inputs | wc -l)
[ "$streams" -ge 1 ] || fail "the play press started no sound"
sleep "$(awk -v l="$length" 'BEGIN { print l + 1 }')"
measure "player, Bandit/joke_$best.mp3 ended" "$player"
streams_after_end=$(pactl list short sink-inputs | wc -l)

# A stop press two seconds into the longest recording.
tulv_click "$window" 345 "$(row_y "$longest")" || fail "cannot find the page area on screen"
sleep 2
[ "$(pactl list short sink-inputs | wc -l)" -ge 1 ] || fail "the play press started no sound"
tulv_click "$window" 380 "$(row_y "$longest")" || fail "cannot find the page area on screen"
settle
[ -z "$(tulv_boxes "$player" | head -n1)" ] || fail "the stop press showed an error box"
measure "player, Bandit/joke_$longest.mp3 stopped" "$player"
streams_after_stop=$(pactl list short sink-inputs | wc -l)

printf '\n%s' "$THREAD_REPORT"
printf '(Bandit/joke_%s.mp3 lasts %s s; sound streams open at the server after it ended: %s, after the stop: %s)\n' \
  "$best" "$length" "$streams_after_end" "$streams_after_stop"
