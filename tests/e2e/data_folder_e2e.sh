#!/usr/bin/env bash
# End-to-end test of a data folder that the world has changed, on the real executable with a
# private X server and PulseAudio, and file systems of the test's own (tmpfs, in a mount namespace
# of this script's, so nothing outlives it):
#   - an intact install on a disk with 100 KB left starts without a box and plays, and so does one
#     on a file system mounted read-only; neither start writes a byte;
#   - a recording changed on that full disk: the box says that no space is left, and the old file
#     stays as it was; on a read-only file system with nothing unpacked yet the box names the
#     folder that cannot be written and why;
#   - a folder with content standing where a recording belongs is named in the box, with the advice
#     to remove it, and keeps its content; an empty one is replaced without a box;
#   - after a failed start, a play press names the recording that is missing and never opens the
#     file of that name that someone put in the folder the program was started from.
#
# Usage: data_folder_e2e.sh PROGRAM X11_WINDOW RECORDINGS_FOLDER
# Needs: root (for the mounts), unshare, Xvfb, xdotool, xclip, pulseaudio, pactl.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW RECORDINGS_FOLDER" >&2
  exit 2
fi
# The mounts are made in a namespace of the script's own, which ends with it.
if [ -z "${TULV_DATA_FOLDER_NS:-}" ]; then
  TULV_DATA_FOLDER_NS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
PROGRAM=$1 X11_WINDOW=$2 RECORDINGS=$3
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=press_checks.sh
source "$(dirname "$0")/press_checks.sh"

e2e_begin Xvfb xdotool xclip pulseaudio pactl mount

# Page coordinates on "Бандиты", the first tab: the play and stop buttons of row 6 (Bandit/joke_6,
# larger than the room left on the full disk) and the play button of row 1.
PLAY_X=345 PLAY_Y=165 STOP_X=380 STOP_Y=165 ROW1_Y=15
PRESS_ANSWER_S=10 FAULT_TOLD_S=20

session_start || fail "cannot start Xvfb and PulseAudio"

# Starts the player over DATA and waits for its main window; sets player and window.
start_player() {
  tulv_start player "$PROGRAM" "$1"
  tulv_wait_window window "$player" || fail "$2: no main window, or a box instead of it"
}

# Starts the player over DATA and expects one start-up box saying TEXT; the box is answered.
expect_startup_box() {
  local data=$1 wanted=$2 what=$3 text
  tulv_start player "$PROGRAM" "$data"
  box_text text "$player" $(($(now_ns) + FAULT_TOLD_S * 1000000000)) || fail "$what: no start-up box"
  session_log "$what: the box says \"$text\""
  [ "$text" = "$wanted" ] || fail "$what: expected \"$wanted\", the box says \"$text\""
  close_box "$player" "$BOX" || exit 1
  tulv_wait_window window "$player" || fail "$what: no main window after the box"
}

stop_player() {
  local status
  kill -TERM "$player"
  wait_exit status "$player" 5 || exit 1
  [ "$status" -eq 0 ] || fail "the player ended with $status"
}

# Every byte of the unpacked tree, as a fingerprint that a rewrite with the same bytes changes:
# the files' inode numbers and change times.
tree_stamp() { find "$1" -type f -printf '%i %C@ %p\n' | sort; }

disk=$SESSION_DIR/disk
mkdir -p "$disk"
mount -t tmpfs -o size=12m tmpfs "$disk" || fail "cannot mount a tmpfs (the test needs root)"
trap 'umount "$disk"; session_stop' EXIT
data=$disk/data bandit=$disk/data/Temp/Virariza_Tulv/Bandit

step "an intact install on a disk with 100 KB left: no box, and it plays"
start_player "$data" "first start"
stop_player
cmp -s "$bandit/joke_6.mp3" "$RECORDINGS/bjoke_6.mp3" || fail "the first start did not unpack Bandit/joke_6.mp3"
dd if=/dev/zero of="$disk/filler" bs=64k 2>/dev/null
truncate -s "-100K" "$disk/filler"
free_kb=$(df --output=avail -k "$disk" | tail -n1 | tr -d ' ')
session_log "room left on the disk: $free_kb KB"
before=$(tree_stamp "$data")
start_player "$data" "intact, full disk"
expect_plays "intact, full disk"
[ "$(tree_stamp "$data")" = "$before" ] || fail "the start rewrote recordings that were intact"
stop_player

step "a recording changed on the full disk: the box says why, and the file stays as it was"
printf 'X' | dd of="$bandit/joke_6.mp3" bs=1 seek=5000 conv=notrunc 2>/dev/null
cp "$bandit/joke_6.mp3" "$SESSION_DIR/changed.mp3"
expect_startup_box "$data" "Stream write error. No space left on device." "changed, full disk"
stop_player
cmp -s "$bandit/joke_6.mp3" "$SESSION_DIR/changed.mp3" || fail "the failed start damaged the old file"
rm -f "$disk/filler"

step "a read-only file system: an intact install starts and plays; an empty one names the folder"
cp "$RECORDINGS/bjoke_6.mp3" "$bandit/joke_6.mp3"
mkdir -p "$disk/empty"
mount -o remount,ro "$disk" || fail "cannot make the tmpfs read-only"
start_player "$data" "intact, read-only"
expect_plays "intact, read-only"
stop_player
expect_startup_box "$disk/empty" \
  "Cannot create file \"$disk/empty/Temp/Virariza_Tulv/Odinochka/joke_1.mp3\". The folder \"empty\" in that path cannot be written: Read-only file system." \
  "empty, read-only"
stop_player
mount -o remount,rw "$disk"

step "a folder with content where a recording belongs is named; an empty one is replaced"
rm "$bandit/joke_2.mp3"
mkdir "$bandit/joke_2.mp3"
echo "my notes" >"$bandit/joke_2.mp3/notes.txt"
expect_startup_box "$data" \
  "Cannot create file \"$bandit/joke_2.mp3\". A folder with content stands in its place; remove it." \
  "folder with content"
stop_player
[ "$(cat "$bandit/joke_2.mp3/notes.txt")" = "my notes" ] || fail "the folder's content was touched"
rm -r "$bandit/joke_2.mp3"
mkdir "$bandit/joke_2.mp3"
start_player "$data" "empty folder"
stop_player
cmp -s "$bandit/joke_2.mp3" "$RECORDINGS/bjoke_2.mp3" || fail "the empty folder was not replaced by the recording"

step "after a failed start, a file planted in the working folder is never played"
broken=$SESSION_DIR/broken
mkdir -p "$broken/Temp" "$SESSION_DIR/cwd/Bandit"
: >"$broken/Temp/Virariza_Tulv"
cp "$RECORDINGS/bjoke_1.mp3" "$SESSION_DIR/cwd/Bandit/joke_1.mp3"
cd "$SESSION_DIR/cwd" || exit 1
expect_startup_box "$broken" \
  "Cannot create file \"$broken/Temp/Virariza_Tulv/Odinochka/joke_1.mp3\". \"Virariza_Tulv\" in that path is a file, not a folder." \
  "failed start"
expect_box "play after a failed start" $PLAY_X $ROW1_Y "The recording file \"Bandit/joke_1.mp3\" is missing."
if ls -l "/proc/$player/fd" 2>/dev/null | grep -q "cwd/Bandit/joke_1.mp3"; then
  fail "the player holds the planted file open"
fi
stop_player

session_log "PASS"
