#!/usr/bin/env bash
# Makes the Debian package with cpack from a built tree and checks what a user's apt and lintian
# see: the Depends line (shared libraries and what is loaded at run time by name), the Recommends
# line (PipeWire's own sink), a stripped binary, the copyright file and the changelog, no lintian
# errors or warnings, the usual hardening; and that cpack refuses when the tools it needs for the
# Depends line are missing.
#
# Usage: debian_package.sh BUILD_DIR FONT_PACKAGES   (FONT_PACKAGES separated by ";")
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR FONT_PACKAGES" >&2
  exit 2
fi
build=$(realpath "$1") fonts=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done

# Without dpkg-shlibdeps or file, CPack would make a package whose Depends lacks every shared
# library and still exit with 0; it must refuse in one line that says what to install. Each run
# sees a PATH that holds cpack and only the tools named.
while IFS='|' read -r missing present packages; do
  bin=$(mktemp -d "$work/bin.XXXXXX")
  ln -s "$(command -v cpack)" "$bin/cpack"
  for tool in $present; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  status=0
  (cd "$build" && PATH="$bin" cpack -G DEB -B "$work/refused") >"$work/refused.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "cpack -G DEB without $missing exited with 0: $(cat "$work/refused.log")"
  grep -qxF "  cpack -G DEB needs $missing: apt-get install $packages" "$work/refused.log" ||
    fail "cpack -G DEB without $missing did not say what to install: $(cat "$work/refused.log")"
  [ -z "$(find "$work/refused" -name '*.deb' 2>/dev/null)" ] || fail "a package was made without $missing"
done <<'EOF_CASES'
dpkg-shlibdeps and file||dpkg-dev file
file|dpkg-shlibdeps|file
dpkg-shlibdeps|file|dpkg-dev
EOF_CASES
echo "cpack -G DEB refuses without dpkg-shlibdeps or file"

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
IFS=';' read -r -a font_list <<<"$fonts"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libgstreamer1.0-0 libjpeg62-turbo \
               libpng16-16 qt6-qpa-plugins qt6-wayland gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
               gstreamer1.0-pulseaudio libpipewire-0.3-0 "${font_list[@]}"; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ ", $recommends," == *", gstreamer1.0-pipewire"[\ ,]* ]] || fail "Recommends lacks gstreamer1.0-pipewire"

dpkg-deb -x "$deb" "$work/root"
binary="$work/root/usr/bin/anekdoty-tulv"
[ -x "$binary" ] || fail "no usr/bin/anekdoty-tulv in the package"
! readelf -SW "$binary" | grep -Eq '\.(symtab|debug_info) ' || fail "the packaged binary is not stripped"
doc="$work/root/usr/share/doc/$(dpkg-deb -f "$deb" Package)"
[ -f "$doc/copyright" ] || fail "no copyright file in $doc"
gzip -t "$doc/changelog.gz" || fail "no changelog.gz in $doc"

lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
# The hardening of Debian's own packages: checked buffer functions, read-only relocations resolved
# at start. Lintian reports their absence only as information.
! grep -E 'hardening-no-(fortify-functions|relro|bindnow)' "$work/lintian.log" ||
  fail "the packaged binary lacks hardening (cmake/Hardening.cmake)"
echo "$(basename "$deb"): lintian finds no errors, warnings or missing hardening"
