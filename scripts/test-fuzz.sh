#!/usr/bin/env bash
# Builds the fuzz target (build-fuzz/, clang, with AddressSanitizer and UBSan) and runs it for
# QV_FUZZ_SECONDS (60 by default). New inputs go into a corpus of its own; the seeds and the
# archives that the long run of LINUX_BUILD (build/ by default) kept are only read. Exits
# non-zero on any failure.
#   scripts/test-fuzz.sh [LINUX_BUILD]
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deps.sh
qv_install_missing

linux_build=${1:-build}
jobs=${QV_JOBS:-$(nproc)}
fuzz_seconds=${QV_FUZZ_SECONDS:-60}
step() { printf '\n=== %s\n' "$*"; }

step "Fuzz target (build-fuzz/), ${fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target qvagg-fuzz
# LeakSanitizer cannot run where ptrace is forbidden (some sandboxes); then leaks go unchecked.
leaks=1
if ! ASAN_OPTIONS=detect_leaks=1 build-fuzz/bin/qvagg-fuzz -help=1 >/dev/null 2>&1; then
    echo "LeakSanitizer cannot run here: fuzzing with detect_leaks=0"
    leaks=0
fi
mkdir -p build-fuzz/corpus
read_corpora=(build-fuzz/tests/fuzz/seeds)
if [ -d "$linux_build/tests/system/long-run-corpus" ]; then
    read_corpora+=("$linux_build/tests/system/long-run-corpus")
fi
ASAN_OPTIONS=detect_leaks=$leaks build-fuzz/bin/qvagg-fuzz -max_total_time="$fuzz_seconds" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
    build-fuzz/corpus "${read_corpora[@]}"

step "Fuzz target passed"
