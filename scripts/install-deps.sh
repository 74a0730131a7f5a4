#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-1-dev gnome-keyring
  libsqlite3-dev sqlite3 nettle-dev libcurl4-openssl-dev libzip-dev zlib1g-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-translations-l10n libgl-dev
  xvfb xauth xdotool trayer openbox x11-utils libxcb1-dev libgl1-mesa-dri fonts-nanum
  python3 openssl
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
