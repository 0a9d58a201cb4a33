#!/usr/bin/env bash
# Sets up a Debian 12 machine (when run as root), builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh
./scripts/check-format.sh
./scripts/check-layout.sh

build=${BUILD_DIR:-build}
mkdir -p "$build"

# clang and lld spend a fifth of their time faulting in fresh heap pages.
# glibc's heap on transparent huge pages (where the kernel gives them on
# request) and kept between allocations saves most of that: 17-21 % of a
# suite's compile, about a quarter of its link. The suites' own heaps are
# the sanitizers', which ignore this.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
GLIBC_TUNABLES+=":glibc.malloc.top_pad=67108864:glibc.malloc.trim_threshold=268435456"

# The suites of multi-threaded code, run once more under ThreadSanitizer.
threaded_suites=(tst_threadtask tst_latestjobthread tst_aprogramdata tst_logshutdown tst_visualizerprogramdata
    tst_deviceactions tst_usb tst_xhcwhb04bdevice tst_remotecontrol)

# Two more builds compile while the suites run, at the lowest priority: the
# fuzz targets (clang 14), which take any bytes as a G-code program or a DXF
# drawing, and the suites of multi-threaded code with ThreadSanitizer, also
# with clang 14: with GCC this build took 2.6 times the processor time (the
# hub's suite links the whole station), which on two cores pushed the test
# command past 20 minutes. GCC still compiles everything in the release build.
background_builds() {
    nice -n 19 tests/fuzz/run.sh --build-only
    cmake -S . -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCNC_SANITIZE=thread \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCNC_BUILD_BENCHMARKS=OFF
    nice -n 19 cmake --build "$build/tsan" --target "${threaded_suites[@]}"
}

# The main build of every library, suite and benchmark: clang 14, whose
# precompiled headers load lazily; it compiles a suite in less than half the
# time GCC takes.
cmake -S . -B "$build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCNC_SANITIZE=address \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCNC_SHARED_LIBRARIES=ON
cmake --build "$build/test"

# In a session of its own, so that a failing run stops all of its compilers.
# A new session is a scheduling group of its own where the kernel groups
# sessions (autogroup), and a group's processes' nice values count only
# inside it: without lowering the group too, the builds took half of the
# cores from the suites, stretching their waits and polls.
background_log="$build/background-builds.log"
export build
export -f background_builds
threaded_list="${threaded_suites[*]}"
export threaded_list
# shellcheck disable=SC2016 # expanded by the inner shell
setsid bash -c 'set -euo pipefail; echo 19 2>/dev/null > /proc/self/autogroup || true
    read -r -a threaded_suites <<< "$threaded_list"; background_builds' \
    > "$background_log" 2>&1 &
background_pid=$!
trap 'kill -- "-$background_pid" 2>/dev/null || true' EXIT

# The suites' temporary folders, their SQLite databases among them, in memory
# where the machine has a tmpfs with a gigabyte free: every commit waits for
# the disk otherwise, and the builds beside the suites keep it busy.
suite_tmp_root=${TMPDIR:-/tmp}
if [ -w /dev/shm ] && [ "$(df --output=avail -k /dev/shm | tail -n 1)" -ge 1048576 ]; then
    suite_tmp_root=/dev/shm
fi
suite_tmp=$(mktemp -d "$suite_tmp_root/cnc-suites.XXXXXX")
trap 'kill -- "-$background_pid" 2>/dev/null || true; rm -rf "$suite_tmp"' EXIT

TMPDIR=$suite_tmp ctest --test-dir "$build/test" --output-on-failure -j "$(nproc)"

if ! wait "$background_pid"; then
    cat "$background_log"
    echo "test: the fuzz or ThreadSanitizer build failed (log above, kept in $background_log)" >&2
    exit 1
fi
trap 'rm -rf "$suite_tmp"' EXIT

TMPDIR=$suite_tmp ctest --test-dir "$build/tsan" --output-on-failure -j "$(nproc)" \
    -R "^($(IFS='|'; echo "${threaded_suites[*]}"))\$"

# A short libFuzzer run of each target.
tests/fuzz/run.sh
