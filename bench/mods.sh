#!/usr/bin/env bash
# Times the mod commands at 100,000 entries in 256 MiB:
#   diff of two archives that differ in 10 entries of equal size, against reading both files
#   once (cat A B > /dev/null): entries of different sizes are told apart from the directory,
#   so diff reads each archive about once (aim: under 1.5x);
#   apply of a mod that changes 100 entries and then apply --reverse, against update by the
#   same 100 files and then update by their base files: two rewrites each (aim: within 1.3x).
# Each round times both commands of a pair in turns (the order alternates between rounds),
# with the page cache warm for both; printed: the medians and the median of the ratios.
#
# Usage: bench/mods.sh [BUILD_DIR] [ROUNDS]      (default: build, 7)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 1.2 GiB are needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-7}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_need_tools "$build" qvagg qvagg-mkbench qvagg-measure

work=$(mktemp -d "${QV_BENCH_DIR:-/var/tmp}/qvbench-mods.XXXXXX")
trap 'rm -rf "$work"' EXIT
count=100000
bytes=$((256 * 1024 * 1024))
qvagg() { "$bin/qvagg" -q --no-backup "$@"; }
"$bin/qvagg-mkbench" archive "$work/a.agg" "$count" "$bytes"

# Other bytes of the same size: the entries extracted, one byte in each turned over.
changed() { # FOLDER EVERY: the entries of every EVERY-th line, changed, in FOLDER
    mkdir -p "$1"
    "$bin/qvagg" list "$work/a.agg" | awk -v every="$2" 'NR % every == 7' >"$work/names.txt"
    "$bin/qvagg" -q extract --to "$1" -T "$work/names.txt" "$work/a.agg"
    local file
    for file in "$1"/*; do
        printf '\377' | dd of="$file" bs=1 seek=100 conv=notrunc status=none
    done
}
cp "$work/a.agg" "$work/b.agg"
changed "$work/ten" $((count / 10))
qvagg replace "$work/b.agg" "$work/ten"/*
cp "$work/a.agg" "$work/c.agg"
changed "$work/hundred" $((count / 100))
qvagg update "$work/c.agg" "$work/hundred"/*
"$bin/qvagg" -q diff --export "$work/mod" --with-base "$work/a.agg" "$work/c.agg" >/dev/null
cp "$work/a.agg" "$work/t.agg"
sync

timed() { # RESULT COMMAND...: the seconds it took
    qv_warm_up $((64 * 1024 * 1024))
    qv_measure "$work/measure.txt" "$@"
    read -r seconds _ <"$work/measure.txt"
    echo "$seconds"
}
cat_both() { timed sh -c 'cat "$0" "$1" >/dev/null' "$work/a.agg" "$work/b.agg"; }
diff_both() { timed sh -c '"$0" diff "$1" "$2" >/dev/null; test $? -eq 1' "$bin/qvagg" "$work/a.agg" "$work/b.agg"; }
apply_both() {
    timed sh -c '"$0" -q --no-backup apply "$1" "$2" && "$0" -q --no-backup apply --reverse "$1" "$2"' \
        "$bin/qvagg" "$work/t.agg" "$work/mod"
}
update_both() {
    timed sh -c '"$0" -q --no-backup update "$1" "$2"/*.wav && "$0" -q --no-backup update "$1" "$2"/base/*.wav' \
        "$bin/qvagg" "$work/t.agg" "$work/mod"
}

for ((round = 0; round < rounds; ++round)); do
    if ((round % 2 == 0)); then
        c=$(cat_both); d=$(diff_both); u=$(update_both); a=$(apply_both)
    else
        d=$(diff_both); c=$(cat_both); a=$(apply_both); u=$(update_both)
    fi
    echo "$c $d $u $a" >>"$work/results.txt"
done
cmp "$work/t.agg" "$work/a.agg" # apply and reverse gave the archive back

awk "$qv_awk_median"'
    { c[NR] = $1; d[NR] = $2; u[NR] = $3; a[NR] = $4; rd[NR] = $2 / $1; ra[NR] = $4 / $3 }
    END {
        n = NR
        printf "mods at %d entries in 256 MiB, %d rounds (medians):\n", '"$count"', n
        printf "  cat of both %.3f s, diff %.3f s: diff / cat %.2fx (aim: < 1.5x)\n", \
            sorted_median(c, n), sorted_median(d, n), sorted_median(rd, n)
        printf "  update + update %.3f s, apply + reverse %.3f s: apply / update %.2fx (aim: <= 1.3x)\n", \
            sorted_median(u, n), sorted_median(a, n), sorted_median(ra, n)
    }' "$work/results.txt"
