#!/usr/bin/env bash
# Installs every Debian package that building, testing, packaging and running Pelmora needs.
# Idempotent: when everything is present it changes nothing and needs no network.
# With --missing it only prints the packages not installed yet, one a line.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    qt6-base-dev libgl-dev libqcustomplot-dev
    libeigen3-dev nlohmann-json3-dev libboost-dev libfmt-dev
    libgtest-dev libgmock-dev libbenchmark-dev poppler-utils
    fonts-liberation2 xvfb xauth
    clang clang-format libclang-rt-14-dev
    python3 python3-xlrd python3-openpyxl
    dpkg-dev file man-db desktop-file-utils appstream lintian xdg-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${1:-}" = "--missing" ]; then
    if [ ${#missing[@]} -gt 0 ]; then
        printf '%s\n' "${missing[@]}"
    fi
    exit 0
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#packages[@]} packages are installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        sudo_cmd=(sudo)
    else
        echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
