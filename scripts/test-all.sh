#!/usr/bin/env bash
# Checks the formatting of every source file, then builds and runs every test: the normal build
# (build/, with warnings as errors) and its Debian package, the AddressSanitizer and UBSan build
# (build-asan/), the Windows build under wine (build-win/, scripts/test-windows.sh), and the fuzz
# target for about a minute (build-fuzz/, clang). On a fresh Debian
# machine it first installs what is missing. Exits non-zero on any failure.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deps.sh
qv_install_missing

jobs=$(nproc)
fuzz_seconds=${QV_FUZZ_SECONDS:-60}

step() { printf '\n=== %s\n' "$*"; }

# The C++ sources: those git tracks, or in a copy without git every one outside the build trees.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}

step "Formatting (clang-format, .clang-format)"
sources | xargs -0 clang-format --dry-run -Werror

step "Build (build/), warnings as errors"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build build -j"$jobs"
step "Tests (build/)"
ctest --test-dir build --output-on-failure -j"$jobs"
step "Debian package (build/), unpacked and checked"
scripts/check-package.sh build

step "Windows build, under wine (build-win/)"
scripts/test-windows.sh build

step "Build with AddressSanitizer and UBSan (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON
cmake --build build-asan -j"$jobs"
# LeakSanitizer cannot run where ptrace is forbidden (some sandboxes); then leaks go unchecked.
leaks=1
if ! ASAN_OPTIONS=detect_leaks=1 build-asan/bin/qvagg --version >/dev/null 2>&1; then
    echo "LeakSanitizer cannot run here: testing with detect_leaks=0"
    leaks=0
fi
step "Tests (build-asan/)"
ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "Fuzz target (build-fuzz/), ${fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_BUILD_UI=OFF
cmake --build build-fuzz -j"$jobs" --target qvagg-fuzz
# New inputs go into a corpus of their own; the seeds and the archives that the long run of
# build/ kept (build/tests/system/long-run-corpus) are only read.
mkdir -p build-fuzz/corpus
read_corpora=(build-fuzz/tests/fuzz/seeds)
if [ -d build/tests/system/long-run-corpus ]; then
    read_corpora+=(build/tests/system/long-run-corpus)
fi
ASAN_OPTIONS=detect_leaks=$leaks build-fuzz/bin/qvagg-fuzz -max_total_time="$fuzz_seconds" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
    build-fuzz/corpus "${read_corpora[@]}"

step "All tests passed"
