#!/usr/bin/env bash
# Times qvagg replace --convert --match-loudness against replace --convert alone: a 10-minute
# FLAC (44,100 Hz 16-bit stereo pink noise, made by sox) converted onto a 1-second PCM 16-bit mono
# 22,050 Hz entry. Matching holds the converted sound until its gain is known and measures it
# (libebur128, true peak included) on a thread of its own while the decoding goes on. Each round
# times both, in turns (the order alternates between rounds), on a fresh copy of the archive.
# Printed: the median seconds of each, and the min and median of match / conversion.
#
# Usage: bench/loudness.sh [BUILD_DIR] [ROUNDS]      (default: build, 7)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 100 MiB are needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-7}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_bench_start loudness qvagg qvagg-measure
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
mkdir "$work/new"
sox -n -r 44100 -c 2 -b 16 "$work/new/door.flac" synth 600 pinknoise gain -12
sox -n -r 22050 -c 1 -b 16 "$work/door.wav" synth 1 sine 440 gain -20
"$bin/qvagg" -q create "$work/base.agg" "$work/door.wav"

# Prints the seconds that replace with the options given took, on a fresh copy of the archive.
timed() {
    cp "$work/base.agg" "$work/a.agg"
    qv_measure "$work/measure.txt" "$bin/qvagg" -q --no-backup replace --convert "$@" \
        "$work/a.agg" "$work/new/door.flac"
    read -r seconds _ <"$work/measure.txt"
    echo "$seconds"
}

results=$work/results.txt
timed >/dev/null # warm-up: the FLAC in the page cache
for ((round = 0; round < rounds; ++round)); do
    if ((round % 2 == 0)); then
        plain=$(timed)
        match=$(timed --match-loudness)
    else
        match=$(timed --match-loudness)
        plain=$(timed)
    fi
    echo "$plain $match" >>"$results"
done

awk "$qv_awk_median"'
    { p[NR] = $1; m[NR] = $2; r[NR] = $2 / $1 }
    END {
        n = NR
        mp = sorted_median(p, n); mm = sorted_median(m, n); mr = sorted_median(r, n)
        printf "10-minute FLAC onto a 22,050 Hz mono entry, %d rounds (medians)\n", n
        printf "  replace --convert:                  %.3f s\n", mp
        printf "  replace --convert --match-loudness: %.3f s\n", mm
        printf "  match / conversion: min %.2fx, median %.2fx (aim: under 1.5x)\n", r[1], mr
    }' "$results"
