#!/usr/bin/env bash
# Play presses on the executable itself, as a user makes them, from the press to the first sound at
# the output, beside the floor of a warmed bare playbin (bare_playbin) on the same recording. Every
# figure comes from one recording of the sink's monitor (parec), so parec's own delay is the same in
# each and in the floor.
#
# For each start of the program (a fresh data folder each time) and each way of pressing (an X
# click on the play button of "Бандиты" row 1, and Space on that button, focused with Tab from the
# tab bar): the first press comes 1 s, or 5 s, after the window maps, then two later presses, each
# after a stop and a pause. "Sound" is the first sample above about -54 dBFS after the moment the
# press is sent; every press starts from silence.
#
# Needs the X display in $DISPLAY and the PulseAudio server of tools/bench.sh (null sink "e2e").
# Usage: executable_presses.sh PROGRAM X11_WINDOW BARE_PLAYBIN RECORDINGS [runs]   (default 3)
set -u
if [ $# -lt 4 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW BARE_PLAYBIN RECORDINGS [runs]" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2 BARE_PLAYBIN=$3 RECORDINGS=$4 RUNS=${5:-3}
for tool in xdotool parec python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench_presses.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

raw=$scratch/monitor.raw events=$scratch/events
: >"$events"
parec -d e2e.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=5 --raw "$raw" &
pids+=($!)
sleep 1

# Notes an event: its kind and where the recording stands when it is sent.
mark() { echo "$1 $(($(stat -c %s "$raw") / 2))" >>"$events"; }

# The play and stop buttons of row 1 on the first page, in screen coordinates.
button_positions() {
  local origin ox oy X Y WIDTH HEIGHT WINDOW SCREEN
  for _ in $(seq 99); do
    origin=$("$X11_WINDOW" page-origin "$1" 2>/dev/null) && break
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$1")"
  read -r ox oy <<<"$origin"
  echo "$((X + ox + 345)) $((Y + oy + 15)) $((X + ox + 380)) $((Y + oy + 15))"
}

press() {
  local way=$1 kind=$2
  if [ "$way" = click ]; then
    xdotool mousemove --sync "$play_x" "$play_y"
    sleep 0.2
    mark "$kind"
    xdotool click 1
  else
    mark "$kind"
    xdotool key space
  fi
  sleep 1.5
  if [ "$way" = click ]; then
    xdotool mousemove --sync "$stop_x" "$stop_y" click 1
  else
    # From the play button, Tab goes to the stop button beside it and Shift+Tab back.
    xdotool key Tab space shift+Tab
  fi
  sleep 0.8
}

for run in $(seq "$RUNS"); do
  for delay in 1 5; do
    for way in click key; do
      XDG_DATA_HOME="$scratch/data" "$PROGRAM" &
      pid=$!
      pids+=("$pid")
      window=""
      for _ in $(seq 150); do
        window=$(xdotool search --all --onlyvisible --pid "$pid" --name 'Tulv v0\.2' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        sleep 0.1
      done
      [ -n "$window" ] || { echo "no window from $PROGRAM" >&2; exit 1; }
      read -r play_x play_y stop_x stop_y <<<"$(button_positions "$window")"
      # Without a window manager the keyboard goes to the window under the pointer.
      xdotool mousemove --sync "$((play_x - 200))" "$((play_y + 200))"
      sleep "$delay"
      [ "$way" = key ] && xdotool key Tab && sleep 0.2
      press "$way" "first-$delay-$way"
      press "$way" "later-$way"
      press "$way" "later-$way"
      kill -TERM "$pid"
      wait "$pid" 2>/dev/null
      rm -rf "$scratch/data"
    done
  done
done

coproc BARE { "$BARE_PLAYBIN" "$RECORDINGS/bjoke_1.mp3"; }
pids+=("$BARE_PID")
read -r ready <&"${BARE[0]}"
[ "$ready" = ready ] || { echo "bare_playbin did not preroll" >&2; exit 1; }
for _ in $(seq $((RUNS * 3))); do
  sleep 0.5
  mark floor
  echo play >&"${BARE[1]}"
  sleep 1.5
  echo stop >&"${BARE[1]}"
  sleep 0.5
done
sleep 0.5

python3 - "$raw" "$events" <<'EOF'
import array, statistics, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
threshold = 65  # about -54 dBFS
figures = {}
for line in open(sys.argv[2]):
    kind, at = line.split()
    at = int(at)
    # Every press starts from silence; a press that finds sound already playing proves nothing.
    if any(abs(s) > threshold for s in samples[max(0, at - 2205):at]):
        print(f"  {kind}: not from silence, left out")
        continue
    onset = next((i for i in range(at, min(len(samples), at + 44100 * 2)) if abs(samples[i]) > threshold), None)
    if onset is None:
        print(f"  {kind}: no sound within 2 s")
        continue
    figures.setdefault(kind, []).append((onset - at) / 44.1)
floor = statistics.median(figures.get("floor", [float("nan")]))
print(f"  {'press':28s} {'median ms':>9s} {'min':>7s} {'max':>7s} {'n':>3s} {'over the floor':>15s}")
for kind in sorted(figures, key=lambda k: (k == "floor", k)):
    values = figures[kind]
    median = statistics.median(values)
    print(f"  {kind:28s} {median:9.1f} {min(values):7.1f} {max(values):7.1f} {len(values):3d} {median - floor:+14.1f}")
later = {way: statistics.median(figures.get(f"later-{way}", [float("nan")])) for way in ("click", "key")}
for kind in sorted(k for k in figures if k.startswith("first")):
    way = kind.split("-")[-1]
    print(f"  {kind}: {statistics.median(figures[kind]) - later[way]:+.1f} ms over a later press")
EOF
