#!/usr/bin/env bash
# Peak resident memory (VmHWM) of the player after its window has shown all six pages, beside an
# empty Qt window of the same size (the floor), each a fresh process on the X display in $DISPLAY
# with the PulseAudio server of tools/bench.sh. The player gets a fresh data folder, has two
# seconds to settle (GStreamer is readied after the first paint), then Ctrl+Tab walks the
# tabs, a third of a second each; the run fails unless the last page is then in front. Also the resident memory at that moment, anonymous and mapped
# from files (libraries, fonts, the executable).
#
# Usage: memory.sh PROGRAM EMPTY_WINDOW [runs]   (default 3)
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM EMPTY_WINDOW [runs]" >&2
  exit 2
fi
PROGRAM=$1 EMPTY_WINDOW=$2 RUNS=${3:-3}
for tool in xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench_memory.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# "peak now anon file" in MB, from /proc/PID/status.
memory_of() {
  awk '/^VmHWM/ { p = $2 } /^VmRSS/ { r = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 }
       END { printf "%.1f %.1f %.1f %.1f\n", p / 1024, r / 1024, a / 1024, f / 1024 }' "/proc/$1/status"
}

wait_window() {
  local name=$1 window=""
  for _ in $(seq 150); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name "$name" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window '$name' from $PROGRAM" >&2; exit 1; }
  echo "$window"
}

floor_rows="" first_rows="" all_rows=""
for run in $(seq "$RUNS"); do
  "$EMPTY_WINDOW" &
  pid=$!
  wait_window 'idle window' >/dev/null
  sleep 2
  floor_rows+="$(memory_of "$pid")"$'\n'
  kill -TERM "$pid"; wait "$pid" 2>/dev/null; pid=""

  XDG_DATA_HOME="$scratch/data-$run" "$PROGRAM" &
  pid=$!
  window=$(wait_window 'Tulv v0\.2')
  sleep 2
  first_rows+="$(memory_of "$pid")"$'\n'
  # Without a window manager the keyboard goes to the window under the pointer, and Qt ignores
  # keys sent to a window directly (xdotool key --window), so the pointer goes in first.
  xdotool mousemove --window "$window" 200 300
  first_look=$(xwd -silent -id "$window" | md5sum)
  for _ in 1 2 3 4 5; do
    xdotool key ctrl+Tab
    sleep 0.33
  done
  sleep 0.5
  if [ "$(xwd -silent -id "$window" | md5sum)" = "$first_look" ]; then
    echo "the pages did not change: Ctrl+Tab did not reach the player's window" >&2
    exit 1
  fi
  all_rows+="$(memory_of "$pid")"$'\n'
  kill -TERM "$pid"; wait "$pid" 2>/dev/null; pid=""
  rm -rf "$scratch/data-$run"
done

# Median of each column over the runs.
medians() {
  awk 'BEGIN { n = 0 } NF == 4 { for (i = 1; i <= 4; i++) v[i, n] = $i; n++ }
       END {
         for (i = 1; i <= 4; i++) {
           for (j = 0; j < n; j++) c[j] = v[i, j]
           for (a = 0; a < n; a++) for (b = a + 1; b < n; b++) if (c[b] < c[a]) { t = c[a]; c[a] = c[b]; c[b] = t }
           m[i] = n % 2 ? c[int(n / 2)] : (c[n / 2 - 1] + c[n / 2]) / 2
         }
         printf "%8.1f %8.1f %8.1f %8.1f\n", m[1], m[2], m[3], m[4]
       }'
}
floor=$(medians <<<"$floor_rows")
first=$(medians <<<"$first_rows")
all=$(medians <<<"$all_rows")
printf '%s runs, MB, medians; load average %s\n\n' "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %8s %8s %8s %8s\n' "" peak now anon file
printf '%-40s %s\n' "empty Qt window (floor)" "$floor"
printf '%-40s %s\n' "player, first page, GStreamer readied" "$first"
printf '%-40s %s\n' "player after all six pages" "$all"
awk -v a="$all" -v f="$floor" 'BEGIN { split(a, x, " "); split(f, y, " ")
  printf "%-40s %+8.1f   (aim: at most +15)\n", "player peak above the floor", x[1] - y[1] }' </dev/null
