#!/usr/bin/env bash
# Builds the G-code fuzz target with clang 14 in a build folder of its own
# (the GCC builds are left alone) and runs it for a short while. Inputs grow
# to 64 KB, and one that takes more than a few seconds is a finding: time
# must stay linear in the size of a program.
# FUZZ_SECONDS (default 45) bounds the run; BUILD_JOBS sets the parallel
# compilers.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build}/fuzz
seconds=${FUZZ_SECONDS:-45}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DCNC_SANITIZE=address -DCNC_FUZZ=ON -DCNC_BUILD_TESTS=OFF -DCNC_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target fuzz_gcode ${BUILD_JOBS:+-j "$BUILD_JOBS"}

# The corpus grows in a scratch folder; the seeds in the tree stay as they are.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/fuzz_gcode" "$corpus" tests/fuzz/corpus \
    -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1
