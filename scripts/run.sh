#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root), builds the program
# for release in build/release and starts it from its application folder.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh

build=${BUILD_DIR:-build}
# Warnings are reported here without stopping the build: the test command's
# builds hold them as errors, and a warning that only the optimiser of this
# compiler finds must not keep the program from starting.
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCNC_BUILD_TESTS=OFF -DCNC_BUILD_BENCHMARKS=OFF -DCNC_WARNINGS_AS_ERRORS=OFF
cmake --build "$build/release" --target tolvarn-cnc

cd "$build/release/tolvarn-cnc"
exec ./tolvarn-cnc "$@"
