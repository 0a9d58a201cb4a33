#!/usr/bin/env bash
# Installs every Debian package the station needs to build, test and run.
# Only missing packages are installed, so a machine that has them all pays
# one dpkg query and nothing else.
set -euo pipefail

packages=(
    # tool chain
    build-essential cmake ninja-build ccache pkg-config clang-format-14
    # Qt 5.15 modules
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5opengl5-dev
    libqt5serialport5-dev qtscript5-dev libqt5gamepad5-dev qtdeclarative5-dev
    libqt5svg5-dev qttools5-dev-tools
    qml-module-qtquick-virtualkeyboard qtvirtualkeyboard-plugin
    # the QML modules the virtual keyboard imports (Debian does not pull them in)
    qml-module-qtquick2 qml-module-qtquick-layouts qml-module-qtquick-window2
    qml-module-qt-labs-folderlistmodel
    # pendant, OpenGL and headless display
    libusb-1.0-0-dev libgl1-mesa-dev libgl1-mesa-dri xvfb xauth
    # the program's own window on a bare X server, seen from outside
    xdotool
    # a window manager for the suites run under one
    openbox
    # benchmarks
    libbenchmark-dev
    # clang 14 with its sanitizer and libFuzzer run-times (the fuzz target and
    # the ThreadSanitizer build) and lld, the faster linker every build uses
    clang-14 libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
