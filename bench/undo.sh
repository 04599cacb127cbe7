#!/usr/bin/env bash
# Times qvagg undo against qvagg list of the same archive: 100,000 entries in 64 MiB, with a
# backup of the same size beside it. Undo loads the backup's directory once (the check that it
# is an archive, whose table then is the archive's) and swaps the two names with one rename and
# one folder sync, so it should cost one list and about a millisecond more. Each round times a
# list and an undo in turns (the order alternates between rounds); before every timed command a
# scratch file of the archive's size is written and deleted, untimed, so that no command pays
# for page-cache memory that another one freed. Printed: min and median of undo - list, in ms,
# and of undo / list.
#
# Usage: bench/undo.sh [BUILD_DIR] [ROUNDS]      (default: build, 9)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 200 MiB are needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-9}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_bench_start undo qvagg qvagg-mkbench qvagg-measure
count=100000
bytes=$((64 * 1024 * 1024))
"$bin/qvagg-mkbench" archive "$work/a.agg" "$count" "$bytes"
# The backup: the same archive written anew.
"$bin/qvagg" repack "$work/a.agg" 2>/dev/null
sync

# Prints the seconds that the command took.
timed() {
    qv_warm_up "$bytes"
    "$bin/qvagg-measure" "$work/measure.txt" "$@" >/dev/null 2>&1
    read -r seconds _ <"$work/measure.txt"
    echo "$seconds"
}

results=$work/results.txt
for ((round = 0; round < rounds; ++round)); do
    if ((round % 2 == 0)); then
        list=$(timed "$bin/qvagg" list "$work/a.agg")
        undo=$(timed "$bin/qvagg" undo "$work/a.agg")
    else
        undo=$(timed "$bin/qvagg" undo "$work/a.agg")
        list=$(timed "$bin/qvagg" list "$work/a.agg")
    fi
    echo "$list $undo" >>"$results"
done

awk '
    { d[NR] = ($2 - $1) * 1000; r[NR] = $2 / $1; l[NR] = $1 * 1000 }
    function sort(a, n,    i, j, t) {
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    }
    END {
        n = NR; sort(d, n); sort(r, n); sort(l, n)
        m = int((n + 1) / 2)
        printf "undo at %d entries, %d rounds: list %.1f ms (median)\n", '"$count"', n, l[m]
        printf "  undo - list: min %.1f ms, median %.1f ms (aim: <= 10 ms)\n", d[1], d[m]
        printf "  undo / list: min %.2fx, median %.2fx\n", r[1], r[m]
    }' "$results"
