# Checks of what a press brings, for the end-to-end tests that play jokes into faults; sourced
# after session.sh. Callers set window and player (the main window and the player's pid), PLAY_X,
# PLAY_Y, STOP_X, STOP_Y (a play and a stop button in page coordinates), PRESS_ANSWER_S (how soon a
# press's box must be up) and FAULT_TOLD_S (how soon a fault during playback must be told).
#
#   expect_box WHAT X Y TEXT        a press at X, Y brings up a box saying TEXT; the box is answered
#   expect_lost_stream WHAT TEXT FAULT...  FAULT (a command) done while a joke plays is told by one
#                                   box saying TEXT, and no second box follows
#   expect_plays WHAT               a play press plays: no box, and the stop press finds it open

# A press at X, Y must bring up a box saying TEXT within PRESS_ANSWER_S seconds; the box is answered.
# The time from the click to the box is logged: the press held the window no longer than that.
expect_box() {
  local what=$1 x=$2 y=$3 wanted=$4 text start
  start=$(now_ns)
  tulv_click "$window" "$x" "$y" || fail "$what: cannot find the page area on screen"
  box_text text "$player" $((start + PRESS_ANSWER_S * 1000000000)) ||
    fail "$what: no error box within $PRESS_ANSWER_S s of the press (expected \"$wanted\")"
  session_log "$what: the box says \"$text\", $(((BOX_SEEN - start) / 1000000)) ms after the click"
  [ "$text" = "$wanted" ] || fail "$what: expected \"$wanted\", the box says \"$text\""
  close_box "$player" "$BOX" || exit 1
}

# FAULT (a command) is done while a recording plays; one box must tell of it with TEXT, and no
# second box may follow.
expect_lost_stream() {
  local what=$1 wanted=$2 text start
  shift 2
  tulv_click "$window" $PLAY_X $PLAY_Y || fail "$what: cannot find the page area on screen"
  sleep 0.7
  tulv_boxes "$player" | grep -q . && fail "$what: a box appeared before the fault"
  start=$(now_ns)
  "$@"
  box_text text "$player" $((start + FAULT_TOLD_S * 1000000000)) ||
    fail "$what: no error box within $FAULT_TOLD_S s of the fault (expected \"$wanted\")"
  session_log "$what: the box says \"$text\", $(((BOX_SEEN - start) / 1000000)) ms after the fault"
  [ "$text" = "$wanted" ] || fail "$what: expected \"$wanted\", the box says \"$text\""
  close_box "$player" "$BOX" || exit 1
  sleep 2
  if tulv_boxes "$player" | grep -q .; then
    box_text text "$player" "$(now_ns)"
    fail "$what: a second box followed: \"$text\""
  fi
}

# A play press that must play: no box comes, and the stop press after it finds the device open.
expect_plays() {
  local what=$1 box text
  tulv_click "$window" $PLAY_X $PLAY_Y || fail "$what: cannot find the page area on screen"
  tulv_click "$window" $STOP_X $STOP_Y || fail "$what: cannot find the page area on screen"
  for _ in $(seq 20); do
    box=$(tulv_boxes "$player" | head -n1)
    if [ -n "$box" ]; then
      box_text text "$player" "$(now_ns)"
      fail "$what: an error box appeared: \"$text\""
    fi
    sleep 0.1
  done
  session_log "$what: played, and the stop press found the device open"
}
