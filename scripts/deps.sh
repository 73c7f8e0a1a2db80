#!/usr/bin/env bash
# Installs the Debian 12 packages Xelo needs to build, run and test, when some are missing.
set -euo pipefail

packages=(build-essential clang cmake ninja-build clang-format pkg-config qt6-base-dev qt6-base-dev-tools
    libqt6sql6-mysql libqt6sql6-psql libgl1-mesa-dev libcrypto++-dev p7zip-full mariadb-server mariadb-client
    postgresql postgresql-client xvfb g++-mingw-w64-x86-64)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
