#!/usr/bin/env bash
# Passes only when ThreadSanitizer reports the canary's deliberate race, under the options in
# TSAN_OPTIONS and the pass's suppressions: a file that hid the canary would hide the same race in
# the player's own code, and the pass would prove nothing.
#   canary_reported.sh CANARY SUPPRESSIONS
set -u
canary=$1 suppressions=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tsan-canary.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first report ends the canary with ThreadSanitizer's exit code, not an abort.
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$suppressions:halt_on_error=1:abort_on_error=0:exitcode=66:log_path=$work/report" \
  "$canary" >"$work/output" 2>&1
status=$?
report=$(cat "$work"/report.* 2>/dev/null)

if [ "$status" -eq 66 ] && grep -q 'WARNING: ThreadSanitizer: data race' <<<"$report" &&
  grep -q CanaryReadsInTheEventLoop <<<"$report" && grep -q CanaryWritesOnAThread <<<"$report"; then
  echo "The canary's race was reported."
  exit 0
fi
echo "FAIL: ThreadSanitizer did not report the canary's race (exit status $status)." >&2
echo "The canary's output:" >&2
cat "$work/output" >&2
[ -n "$report" ] && { echo "ThreadSanitizer's report:" >&2; echo "$report" >&2; }
exit 1
