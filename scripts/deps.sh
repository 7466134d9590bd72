#!/usr/bin/env bash
# Installs the Debian 12 packages Tessaloom needs to build, test and run,
# skipping those already there. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
    libqrcodegencpp-dev libzxing-dev libxlsxwriter-dev libminizip-dev
    qtkeychain-qt5-dev libcpp-httplib-dev libsqlite3-dev libssl-dev
    fonts-wqy-microhei qttranslations5-l10n
    poppler-utils
)
if [ "${1:-}" = "--desktop" ]; then
    packages+=(xvfb xauth imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
