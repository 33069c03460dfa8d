#!/usr/bin/env bash
# Brings resources/translations/*.ts up to date with the texts in the code: every
# translate("Context", "text") call and QT_TRANSLATE_NOOP of app/, platform/, playback/, store/
# and ui/. New texts arrive unfinished, for a translator to fill in (Qt Linguist, or by hand);
# texts gone from the code are dropped. Needs lupdate (qt6-l10n-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
[ -x "$lupdate" ] || { echo "lupdate is missing: apt-get install qt6-l10n-tools" >&2; exit 1; }
for ts in resources/translations/*.ts; do
  "$lupdate" -silent -no-obsolete -locations none -extensions cpp,h app platform playback store ui -ts "$ts"
done
