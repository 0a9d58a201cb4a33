#!/usr/bin/env bash
# Sets up a Debian 12 machine (when run as root), builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh
./scripts/check-format.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCNC_SANITIZE=address \
    -DCNC_SHARED_LIBRARIES=ON
cmake --build "$build/test"
ctest --test-dir "$build/test" --output-on-failure -j "$(nproc)"

# Any bytes as a G-code program: a short libFuzzer run (clang build of its own).
tests/fuzz/run.sh

# The suites of multi-threaded code once more under ThreadSanitizer. This is a
# clang 14 build and compiles every library, so that a warning only clang gives
# fails the run too; one source at a time, so that a source missing an include
# that a unity batch of the build above happened to give it fails here.
threaded_suites=(tst_threadtask tst_aprogramdata tst_logshutdown tst_visualizerprogramdata)
cmake -S . -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCNC_SANITIZE=thread \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCNC_BUILD_BENCHMARKS=OFF -DCNC_UNITY_BUILD=OFF
cmake --build "$build/tsan" --target cnc_libraries "${threaded_suites[@]}"
ctest --test-dir "$build/tsan" --output-on-failure \
    -R "^($(IFS='|'; echo "${threaded_suites[*]}"))\$"
