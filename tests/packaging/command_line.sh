#!/usr/bin/env bash
# Runs the real executable with --help, --version and wrong arguments, with no display at all and
# an empty data folder: it must answer before Qt starts (Qt would fail without a display) and
# before the recordings are unpacked. Without arguments it must refuse to start in one line.
#
# Usage: command_line.sh PROGRAM
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Each run below names its windowing platform itself.
unset QT_QPA_PLATFORM

# matches TEXT WANTED: WANTED is "" for no text at all, "=..." for exactly this text, "^..." for a
# text that begins so.
matches() {
  case "$2" in
    "") [ -z "$1" ] ;;
    =*) [ "$1" = "${2#=}" ] ;;
    ^*) [[ "$1" == "${2#^}"* ]] ;;
  esac
}

# expect ARGS... -- CODE STDOUT-WANTED STDERR-WANTED
# The run's environment has no display; case_env adds VAR=VALUE assignments of its own.
case_env=()
expect() {
  local args=() code out err status=0 data="$work/data"
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  code=$2 out=$3 err=$4
  mkdir -p "$data"
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR QT_QPA_PLATFORM="${QT_QPA_PLATFORM-xcb}" \
    "${case_env[@]}" XDG_DATA_HOME="$data" \
    timeout 20 "$program" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  # Command substitution would drop the final line break, so it is checked on its own.
  local text_out text_err what="'${args[*]}'"
  text_out=$(cat "$work/out"; echo .) text_err=$(cat "$work/err"; echo .)
  text_out=${text_out%.} text_err=${text_err%.}
  [ "$status" -eq "$code" ] || fail "$what: exit code $status, expected $code; stderr: $text_err"
  matches "$text_out" "$out" || fail "$what: standard output is [$text_out], expected [$out]"
  matches "$text_err" "$err" || fail "$what: standard error is [$text_err], expected [$err]"
  [ -z "$(ls -A "$data")" ] || fail "$what: wrote into the data folder"
  rm -rf "$data"
}

nl=$'\n'
usage="Usage: anekdoty-tulv [--help | --version] [Qt option...]$nl"
expect --version -- 0 "=anekdoty-tulv (Анекдоты Tulv) 0.2$nl" ""
expect --help -- 0 "^$usage" ""
expect -h -- 0 "^$usage" ""
expect --verbose -- 2 "" "^anekdoty-tulv: unknown option '--verbose'$nl$usage"
expect --help extra -- 2 "" "^anekdoty-tulv: unexpected argument 'extra'$nl$usage"
expect -platform -- 2 "" "^anekdoty-tulv: missing value after '-platform'$nl$usage"
# Qt's own options go on to Qt, which takes them: the platform named here is the one that starts.
expect -platform offscreen -display :99 -style Fusion --version -- 0 "=anekdoty-tulv (Анекдоты Tulv) 0.2$nl" ""

# An answer that cannot be written is a failure, not a silent success.
status=0
"$program" --version >/dev/full 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "--version into a full device: exit code $status, expected 1"

# Without arguments and without a display the program refuses in one line with exit code 1, before
# Qt (whose own failure is an abort) and before the recordings are unpacked: proof too that the
# answers above came before it. The unit tests hold the rules for each platform.
no_display="anekdoty-tulv: cannot open the window without a display"
expect -- 1 "" "=$no_display (DISPLAY is unset)$nl"
QT_QPA_PLATFORM="" expect -- 1 "" "=$no_display (DISPLAY and WAYLAND_DISPLAY are unset)$nl"

# A display that is named but does not answer: one line naming it, exit code 1, where Qt would
# abort. Nothing serves the X11 display number chosen here, nor the Wayland socket in $work.
free_x=4711
while [ -e "/tmp/.X11-unix/X$free_x" ] || [ -e "/tmp/.X$free_x-lock" ]; do free_x=$((free_x + 1)); done
silent_x=":$free_x"
# environment | arguments | the line after "anekdoty-tulv: "
silent_cases=(
  "DISPLAY=$silent_x||cannot open the X11 display '$silent_x'"
  "|-display $silent_x|cannot open the X11 display '$silent_x'"
  "|--display $silent_x|cannot open the X11 display '$silent_x'"
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nobody-here XDG_RUNTIME_DIR=$work||cannot open the Wayland display 'nobody-here'"
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$work/nobody-here||cannot open the Wayland display '$work/nobody-here'"
  "QT_QPA_PLATFORM= DISPLAY=$silent_x WAYLAND_DISPLAY=nobody-here XDG_RUNTIME_DIR=$work||cannot open the X11 display '$silent_x', nor the Wayland display 'nobody-here'"
)
for row in "${silent_cases[@]}"; do
  IFS='|' read -r assignments arguments line <<<"$row"
  read -ra case_env <<<"$assignments"
  read -ra case_args <<<"$arguments"
  expect "${case_args[@]}" -- 1 "" "=anekdoty-tulv: $line$nl"
done
case_env=()

# Qt's options reach Qt: told to use its offscreen platform, the program runs without a display
# until SIGTERM ends it in the orderly way.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/offscreen" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  timeout --preserve-status 5 "$program" -platform offscreen >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "-platform offscreen: exit code $status; stderr: $(cat "$work/err")"
echo "command line answered by $program"
