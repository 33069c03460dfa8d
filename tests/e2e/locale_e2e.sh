#!/usr/bin/env bash
# End-to-end test of the user's language: under a Russian locale the program's own texts (its
# --help, a wrong option, the line without a display, an error box of a press) are Russian, under
# the C locale English; the window's texts and the device messages that the program shares with
# its original platform ("No MCI device open.") stay as they are in both.
#
# Usage: locale_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool, xclip, pulseaudio, pactl.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=press_checks.sh
source "$(dirname "$0")/press_checks.sh"

e2e_begin Xvfb xdotool xclip pulseaudio pactl

# Page coordinates on "Долг" (the second tab): Image28 plays Dolg/joke_5.mp3; the stop button
# beside it.
PLAY_X=345 PLAY_Y=135 STOP_X=380 STOP_Y=145
PRESS_ANSWER_S=5 FAULT_TOLD_S=10

expect_line() {
  local what=$1 wanted=$2 said=$3
  [ "$said" = "$wanted" ] || fail "$what: expected \"$wanted\", got \"$said\""
  session_log "$what: $said"
}

session_start || fail "cannot start Xvfb and PulseAudio"
for locale in ru_RU.UTF-8 C; do
  step "the locale $locale"
  # The program's texts follow the locale's name even where the system has not generated it.
  export LC_ALL=$locale LANG=$locale 2>/dev/null
  unset LANGUAGE LC_MESSAGES
  if [ "$locale" = C ]; then
    help="Plays 68 built-in recorded jokes in Russian, sorted into six tabs."
    usage="Usage: anekdoty-tulv [--help | --version] [Qt option...]"
    unknown="anekdoty-tulv: unknown option '--bogus'"
    nodisplay="anekdoty-tulv: cannot open the window without a display (DISPLAY is unset)"
    missing="The recording file \"%s\" is missing."
  else
    help="Проигрывает 68 встроенных записей анекдотов на русском языке, разложенных по шести вкладкам."
    usage="Использование: anekdoty-tulv [--help | --version] [Qt option...]"
    unknown="anekdoty-tulv: неизвестный параметр '--bogus'"
    nodisplay="anekdoty-tulv: невозможно открыть окно без дисплея (не задана переменная DISPLAY)"
    missing="Файл записи «%s» отсутствует."
  fi
  expect_line "--help" "$usage" "$("$PROGRAM" --help 2>&1 | sed -n 1p)"
  expect_line "--help" "$help" "$("$PROGRAM" --help 2>&1 | sed -n 2p)"
  expect_line "--bogus" "$unknown" "$("$PROGRAM" --bogus 2>&1 | sed -n 1p)"
  expect_line "no display" "$nodisplay" \
    "$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$PROGRAM" 2>&1 | sed -n 1p)"

  data=$SESSION_DIR/data-$locale
  dolg=$data/Temp/Virariza_Tulv/Dolg
  # The window's caption is checked here as it is in every test: the same in every locale.
  tulv_start player "$PROGRAM" "$data"
  tulv_wait_window window "$player" || exit 1
  xdotool windowfocus --sync "$window" key ctrl+Tab
  sleep 0.3
  rm -f "$dolg/joke_5.mp3"
  # shellcheck disable=SC2059
  expect_box "$locale: a deleted recording, play" $PLAY_X $PLAY_Y "$(printf "$missing" "$dolg/joke_5.mp3")"
  expect_box "$locale: stop" $STOP_X $STOP_Y "No MCI device open."
  kill -TERM "$player"
  wait_exit status "$player" 10 || exit 1
  [ "$status" -eq 0 ] || fail "$locale: the program ended with $status"
done
session_log "PASS"
