#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 in a build folder of their own (the
# GCC builds are left alone) and runs each for a short while: any bytes as a
# G-code program (seeds in corpus/), and any bytes as a DXF drawing (seeds in
# corpus_dxf/). Inputs grow to 64 KB, and one that takes more than a few
# seconds is a finding: time must stay linear in the size of the input.
# FUZZ_SECONDS (default 45) bounds each run; FUZZ_TARGETS (default
# "gcode dxf") picks the targets; BUILD_JOBS sets the parallel compilers.
# With --build-only the targets are built and not run.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build}/fuzz
seconds=${FUZZ_SECONDS:-45}
read -r -a targets <<< "${FUZZ_TARGETS:-gcode dxf}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DCNC_SANITIZE=address -DCNC_FUZZ=ON -DCNC_BUILD_TESTS=OFF -DCNC_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target "${targets[@]/#/fuzz_}" ${BUILD_JOBS:+-j "$BUILD_JOBS"}
[ "${1:-}" = --build-only ] && exit 0

# The corpus grows in a scratch folder; the seeds in the tree stay as they are.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# The targets run side by side, each on a core of its own, with their output
# kept apart and shown once they have ended.
pids=()
for target in "${targets[@]}"; do
    seeds=tests/fuzz/corpus
    [ "$target" = gcode ] || seeds=tests/fuzz/corpus_$target
    mkdir -p "$corpus/$target"
    ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/fuzz_$target" "$corpus/$target" "$seeds" \
        -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
        -print_final_stats=1 > "$corpus/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== fuzz_${targets[$i]} (exit $status)"
    cat "$corpus/${targets[$i]}.log"
    [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
