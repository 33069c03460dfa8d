#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the player need; with --player
# only those that building and running the player need (tools/run.sh).
# Idempotent: apt-get update runs only when a package is missing. apt prints its progress, since a
# first install downloads several hundred megabytes.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-tools-dev qt6-l10n-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libpipewire-0.3-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libx11-dev libxrandr-dev libfontconfig-dev libwayland-dev
  # run: playback through the desktop's default audio output (PulseAudio, or PipeWire without its
  # PulseAudio layer), the window font, Qt on Wayland, Qt's own texts in the user's language
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio gstreamer1.0-pipewire qt6-wayland
  qt6-translations-l10n
  fonts-dejavu-core fonts-dejavu-extra
)
if [ "${1:-}" != "--player" ]; then packages+=(
  # test: the source checks over the files git tracks, test and benchmark libraries,
  git clang-format libgtest-dev libgmock-dev
  # a real X display, a window manager with a taskbar and a second one for minimise and restore,
  # a PulseAudio null sink, reference decoders
  xvfb xauth xdotool x11-utils x11-apps x11-xserver-utils icewm openbox pulseaudio pulseaudio-utils mpg123 sox lame libjpeg-turbo-progs
  # Wayland compositors, run headless: weston, and KWin for an output of fractional scale
  weston kwin-wayland
  # a private session bus for the desktop's media controls, and the client that drives them
  dbus-daemon dbus-bin playerctl
  # PipeWire with a null sink, alone and with its PulseAudio layer; a screen reader's view over
  # AT-SPI
  pipewire pipewire-bin wireplumber pipewire-pulse at-spi2-core python3-pyatspi
  # reading the text of an error box in the end-to-end fault test
  xclip
  # the speech engine whose stress transcript a content test checks
  python3 espeak-ng
  # the embedded data assembled for aarch64 and 32-bit ARM; desktop entry, metainfo, manual page
  binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf desktop-file-utils appstream man-db
  # package: cpack -G DEB (dpkg-shlibdeps, file) and its check
  dpkg-dev file lintian
); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing ${#missing[@]} packages: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
