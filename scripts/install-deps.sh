#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libglib2.0-dev libgtk-4-dev libwebkitgtk-6.0-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev libicu-dev nettle-dev
  libplist-dev libzxing-dev uuid-dev libgdk-pixbuf-2.0-dev libcanberra-dev zlib1g-dev
  clang-format-14  # the version tools/check_format.sh holds the sources to
  googletest libgtest-dev libgmock-dev libbenchmark-dev libqrencode-dev
  webp-pixbuf-loader  # camera and album pictures in WebP
  libx11-6 libxtst6 xvfb xauth dbus-x11 fonts-dejavu-core fonts-noto-cjk locales
  openbox  # a window manager to minimise to, for the tests of the application's background state
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale that writes decimals with a comma: the tests check that script
# texts never take the user's number format.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf8'; then
  $SUDO sed -i 's/^# *de_DE\.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
