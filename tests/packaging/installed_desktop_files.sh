#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a package take from it:
# one desktop id shared by the desktop entry, the metainfo and the icons; icons of the size their
# folder names; entry and metainfo passing their validators; the manual page, the copyright file
# and the changelog; and one version in the program, the changelog and the metainfo.
#
# Usage: installed_desktop_files.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done

prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
share="$prefix/share"
[ -x "$prefix/bin/anekdoty-tulv" ] || fail "no bin/anekdoty-tulv"

entries=("$share"/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry, found: ${entries[*]}"
id=$(basename "${entries[0]}" .desktop)
[[ "$id" =~ ^[a-z][a-z0-9]*(\.[A-Za-z][A-Za-z0-9_]*){2,}$ ]] || fail "desktop id $id is not in reverse-DNS form"
desktop-file-validate "${entries[0]}" || fail "desktop-file-validate rejects ${entries[0]}"
key() { sed -n "s/^$1=//p" "${entries[0]}"; }
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon), expected $id"
[ -x "$prefix/bin/$(key Exec)" ] || fail "Exec=$(key Exec) is not an installed program"

metainfo="$share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
# The tree as a whole: the metainfo finds its desktop entry, and the entry its icon.
appstreamcli validate-tree --no-net "$work" || fail "appstreamcli rejects the installed tree"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id differs from $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo does not launch $id.desktop"

for size in 16 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no $size px icon at $icon"
  # The PNG header's width and height, big-endian, at bytes 16..23.
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$icon is $width x $height"
done
svg="$share/icons/hicolor/scalable/apps/$id.svg"
[ -f "$svg" ] && grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "no scalable icon at $svg"

page="$share/man/man1/anekdoty-tulv.1.gz"
[ -f "$page" ] && gzip -t "$page" || fail "no compressed manual page at $page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"

doc="$share/doc/anekdoty-tulv"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "$doc/copyright is not in Debian's machine-readable form"
grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright names no licence"
gzip -t "$doc/changelog.gz" || fail "no changelog at $doc/changelog.gz"

version=$("$prefix/bin/anekdoty-tulv" --version | awk '{ print $NF }')
changelog_version=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^anekdoty-tulv (\([^)]*\)).*/\1/p')
release_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
[ -n "$version" ] && [ "$version" = "$changelog_version" ] && [ "$version" = "$release_version" ] \
  || fail "versions differ: program '$version', changelog '$changelog_version', metainfo '$release_version'"
echo "$id: desktop entry, metainfo, $(find "$share/icons" -type f | wc -l) icons, manual page and documents of version $version"
