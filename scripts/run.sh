#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root), builds the program
# for release in build/release and starts it from its application folder.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCNC_BUILD_TESTS=OFF -DCNC_BUILD_BENCHMARKS=OFF
cmake --build "$build/release" --target tolvarn-cnc

cd "$build/release/tolvarn-cnc"
exec ./tolvarn-cnc "$@"
