#!/usr/bin/env bash
# The translations are complete and up to date: lupdate, run over the code as
# tools/update_translations.sh runs it, would change no .ts file, and no text in them is left
# unfinished or without its %1 and %2.
#
# Usage: translations_test.sh SOURCE_DIR LUPDATE
set -u
source_dir=$1 lupdate=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for ts in "$source_dir"/resources/translations/*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  (cd "$source_dir" && "$lupdate" -silent -no-obsolete -locations none -extensions cpp,h \
    app platform playback store ui -ts "$copy") 2>/dev/null
  if ! cmp -s "$ts" "$copy"; then
    echo "$(basename "$ts") is not up to date with the code (run tools/update_translations.sh):"
    diff "$ts" "$copy" | head -20
    failed=1
  fi
  if grep -q 'type="unfinished"\|type="vanished"\|type="obsolete"' "$copy"; then
    echo "$(basename "$ts") has texts without a translation:"
    grep -B2 'type="unfinished"' "$copy" | grep '<source>'
    failed=1
  fi
  # Every place marker of a text is in its translation.
  python3 - "$copy" <<'PY' || failed=1
import re, sys
import xml.etree.ElementTree as ET
bad = 0
for message in ET.parse(sys.argv[1]).iter("message"):
    source, translation = message.findtext("source"), message.findtext("translation") or ""
    if sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", translation)):
        print(f"the place markers differ: {source!r} -> {translation!r}")
        bad = 1
sys.exit(bad)
PY
done
[ "$failed" -eq 0 ] && echo "translations complete"
exit "$failed"
