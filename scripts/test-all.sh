#!/usr/bin/env bash
# Checks the formatting of every source file, then builds and runs every test: the normal build
# (build/, with warnings as errors) and its Debian package, the AddressSanitizer and UBSan build
# (build-asan/), the Windows build under wine (build-win/, scripts/test-windows.sh), and the fuzz
# target for about a minute (build-fuzz/, clang, scripts/test-fuzz.sh). On a fresh Debian
# machine it first installs what is missing. Exits non-zero on any failure.
#
# Steps that need nothing of each other run at the same time, so that no core waits while one
# step runs alone on one (a link, a configure, the fuzz run, a long test): the libraries for
# Windows are built beside build/, the Windows build beside build-asan/, and the fuzz target
# beside the tests of build-asan/, which wait much of their time. Such a step writes to a log of
# its own (build-logs/), shown when it has ended.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deps.sh
qv_install_missing

jobs=$(nproc)
# Many tests wait most of their time (on a lock, a paused qvagg, a timer of the window): more of
# them at once than there are cores keeps the cores busy.
test_jobs=$((jobs * 2))

step() { printf '\n=== %s\n' "$*"; }

# The C++ sources: those git tracks, or in a copy without git every one outside the build trees.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}

# Steps in the background, each in a process group of its own, stopped with everything they
# started if this script ends first. (Until it is waited for, a step's id stays its own.)
mkdir -p build-logs
beside=()
stop_beside() {
    local group
    for group in "${beside[@]}"; do
        kill -- -"$group" 2>/dev/null || true
    done
}
trap stop_beside EXIT
# start_beside NAME COMMAND...: runs the command beside the next steps, its output in
# build-logs/NAME.log; the group's id goes to the variable of the name.
start_beside() {
    local name=$1
    shift
    setsid -w "$@" </dev/null >"build-logs/$name.log" 2>&1 &
    beside+=($!)
    printf -v "$name" '%s' $!
}
# end_beside NAME: waits for the step and shows its output; fails if it failed.
end_beside() {
    local name=$1 status=0
    wait "${!name}" || status=$?
    local -a running=()
    local group
    for group in "${beside[@]}"; do
        [[ $group == "${!name}" ]] || running+=("$group")
    done
    beside=("${running[@]}")
    cat "build-logs/$name.log"
    if [[ $status -ne 0 ]]; then
        echo "$name failed (exit $status)" >&2
        exit 1
    fi
}

step "Formatting (clang-format, .clang-format)"
sources | xargs -0 clang-format --dry-run -Werror

start_beside windows_libraries bash -c \
    'printf "\n=== Libraries and Qt for Windows (kept in the cache folder)\n"
     scripts/build-win-deps.sh && scripts/build-win-qt.sh'

step "Build (build/), warnings as errors"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build build -j"$jobs"
step "Tests (build/)"
ctest --test-dir build --output-on-failure -j"$test_jobs"
step "Debian package (build/), unpacked and checked"
scripts/check-package.sh build

end_beside windows_libraries
start_beside windows bash -c \
    'printf "\n=== Windows build, under wine (build-win/)\n"; scripts/test-windows.sh build'

step "Build with AddressSanitizer and UBSan (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
# LeakSanitizer cannot run where ptrace is forbidden (some sandboxes); then leaks go unchecked.
leaks=1
if ! ASAN_OPTIONS=detect_leaks=1 build-asan/bin/qvagg --version >/dev/null 2>&1; then
    echo "LeakSanitizer cannot run here: testing with detect_leaks=0"
    leaks=0
fi
# The fuzz target replays the archives that the long run of build/ kept.
start_beside fuzz scripts/test-fuzz.sh build
step "Tests (build-asan/)"
# The sound server's client library leaks a connection that fails (no sound device): not ours.
LSAN_OPTIONS=suppressions=$(pwd)/tests/LeakSuppressions.txt \
    ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$test_jobs"

end_beside windows
end_beside fuzz

step "All tests passed"
