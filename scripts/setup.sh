#!/usr/bin/env bash
# Installs everything Folivar needs to build, run and test on Debian 12, and
# does nothing when all of it is already present. Safe to run again.
#   scripts/setup.sh [build-folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-pdf-dev qt6-tools-dev-tools
  # Reading statistics: Qt SQL's SQLite driver, a plug-in loaded at run time.
  libqt6sql6-sqlite
  libqt6opengl6-dev libgl-dev
  libirrlicht-dev libjpeg62-turbo-dev libx11-dev libxcb1-dev libxcb-ewmh-dev libxtst-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gl gstreamer1.0-x gstreamer1.0-tools
  gstreamer1.0-vaapi
  libgtest-dev libgmock-dev
  # Read-aloud: the Mandarin synthesizer (its voice data comes with it).
  espeak-ng
  xvfb xauth xdotool x11-utils imagemagick poppler-utils fonts-noto-cjk libgl1-mesa-dri
  at-spi2-core python3-pyatspi dbus-x11
  # The Debian package, its checks, and what it needs on the machine it
  # installs to (its test installs it here).
  dpkg-dev fakeroot file lintian systemd adduser debconf sudo kmod openbox xinit xserver-xorg-core
  xserver-xorg-input-libinput x11-xkb-utils qt6-qpa-plugins
  clang libclang-rt-dev clang-format
  # The fleet page's test renders the page in a real browser.
  chromium
  rsync
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Node.js may come from elsewhere than Debian; take Debian's only when none is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Flash player for the animation viewer, from npm, pinned by the lock file.
npmdir=$build/npm
if [ ! -f "$npmdir/node_modules/@ruffle-rs/ruffle/ruffle.js" ] ||
   ! cmp -s "$here/package-lock.json" "$npmdir/package-lock.json"; then
  echo "setup: installing the web runtime into $npmdir"
  mkdir -p "$npmdir"
  cp "$here/package.json" "$here/package-lock.json" "$npmdir/"
  (cd "$npmdir" && npm ci --no-audit --no-fund --loglevel=error)
fi
