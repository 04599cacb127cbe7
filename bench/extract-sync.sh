#!/usr/bin/env bash
# Times how extract makes its files durable: qvagg as built (each file's write to the disk
# started as it is closed, each synced after all were written, then one sync of the folder)
# against another qvagg binary (OLD_QVAGG, e.g. one built before the change: one sync of the whole
# file system over existing files, no sync of new ones) and against bsdtar on the same files (a
# tar of the extracted entries), which syncs nothing, and bsdtar followed by a sync of its file
# system. Extraction into an empty folder and over the files already there; 256 MiB in 4,000
# entries and 64 MiB in 16,000 entries. Each figure is the ratio to a durable copy of the
# archive (copy beside it, fsync, rename, fsync of the folder) in the same round, minimum and
# median of ROUNDS rounds (default 5), the commands in another order each round. Before every
# timed command a scratch file of the archive's size is written and deleted (not timed): on
# virtual machines the first program to take fresh page-cache memory after a pause pays for
# it, and that would fall on whichever command comes first.
#
# Usage: bench/extract-sync.sh [BUILD_DIR] [OLD_QVAGG] [ROUNDS]   (default: build, none, 5)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 1 GiB is needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
old=${2:-}
rounds=${3:-5}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_need_tools "$build" qvagg qvagg-mkbench qvagg-measure qvagg-durable-copy
have_bsdtar=$(command -v bsdtar || true)

work=$(mktemp -d "${QV_BENCH_DIR:-/var/tmp}/qvextract.XXXXXX")
trap 'rm -rf "$work"' EXIT
times=$work/times.txt # lines: CASE ROUND OP SECONDS

# Writes and deletes a scratch file of the archive's size, then syncs: every timed command
# starts alike.
warm() {
    qv_warm_up "$(stat -c %s "$1")"
    sync
}

measure() {
    local label=$1 round=$2 op=$3 archive=$4
    shift 4
    warm "$archive"
    qv_measure "$work/measure.txt" "$@"
    local seconds kib
    read -r seconds kib <"$work/measure.txt"
    echo "$label $round $op $seconds" >>"$times"
}

ratio() {
    awk -v c="$1" -v op="$2" "$qv_awk_median"'
        $1 == c && $3 == op { t[$2] = $4 }
        $1 == c && $3 == "copy" { b[$2] = $4 }
        END {
            n = 0
            for (r in t) if (r in b && b[r] > 0) v[++n] = t[r] / b[r]
            if (n == 0) { printf " %13s", "-"; exit }
            med = sorted_median(v, n)
            printf " %6.2f %6.2f", v[1], med
        }' "$times"
}

cases=("4000 268435456" "16000 67108864")
if [[ -n ${QV_BENCH_CASES:-} ]]; then
    IFS=, read -ra cases <<<"$QV_BENCH_CASES"
fi
ops=(copy new-empty new-over)
[[ -n $old ]] && ops+=(old-empty old-over)
[[ -n $have_bsdtar ]] && ops+=(bsdtar-empty bsdtar-over bsdtar-sync-empty bsdtar-sync-over)

echo "extract's syncs on $(nproc) cores, $rounds rounds, in $work"
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    dir=$work/c$count
    mkdir -p "$dir/files"
    "$bin/qvagg-mkbench" archive "$dir/a.agg" "$count" "$bytes"
    "$bin/qvagg" extract "$dir/a.agg" --to "$dir/files" 2>/dev/null
    if [[ -n $have_bsdtar ]]; then
        bsdtar -cf "$dir/a.tar" -C "$dir/files" .
    fi
    rm -rf "$dir/files"
done

# Runs op once into the folder out of the case: an empty one for *-empty, one that holds every
# file already for *-over.
run() {
    local label=$1 round=$2 op=$3 dir=$4
    local out=$dir/out
    case $op in
    copy)
        measure "$label" "$round" copy "$dir/a.agg" "$bin/qvagg-durable-copy" "$dir/a.agg" "$dir/copy.agg"
        rm -f "$dir/copy.agg"
        return
        ;;
    *-empty) rm -rf "$out" && mkdir "$out" ;;
    *-over) [[ -d $out && -n $(ls -A "$out") ]] || {
        rm -rf "$out" && mkdir "$out" && "$bin/qvagg" extract "$dir/a.agg" --to "$out" 2>/dev/null
    } ;;
    esac
    case $op in
    new-*) measure "$label" "$round" "$op" "$dir/a.agg" "$bin/qvagg" extract "$dir/a.agg" --to "$out" ;;
    old-*) measure "$label" "$round" "$op" "$dir/a.agg" "$old" extract "$dir/a.agg" --to "$out" ;;
    bsdtar-sync-*)
        measure "$label" "$round" "$op" "$dir/a.agg" sh -c 'bsdtar -xf "$1" -C "$2" && sync -f "$2"' \
            sh "$dir/a.tar" "$out"
        ;;
    bsdtar-*) measure "$label" "$round" "$op" "$dir/a.agg" bsdtar -xf "$dir/a.tar" -C "$out" ;;
    esac
}

for round in $(seq 1 "$rounds"); do
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        # Another order each round: rotated by the round's number, reversed every other round.
        order=()
        for ((i = 0; i < ${#ops[@]}; i++)); do
            order+=("${ops[(i + round) % ${#ops[@]}]}")
        done
        if ((round % 2 == 0)); then
            mapfile -t order < <(printf '%s\n' "${order[@]}" | tac)
        fi
        for op in "${order[@]}"; do
            run "c$count" "$round" "$op" "$work/c$count"
        done
    done
done

echo
echo "ratio to the durable copy of the same round (min, median)"
printf '%-30s' "work"
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    printf ' %-13s' "$count/$((bytes >> 20))MiB"
done
echo
for op in "${ops[@]}"; do
    [[ $op == copy ]] && continue
    printf '%-30s' "$op"
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        printf ' %s' "$(ratio "c$count" "$op")"
    done
    echo
done
echo
echo "seconds (min, median)"
for op in "${ops[@]}"; do
    printf '%-30s' "$op"
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        awk -v c="c$count" -v op="$op" "$qv_awk_median"'
            $1 == c && $3 == op { v[++n] = $4 }
            END {
                med = sorted_median(v, n)
                printf " %6.3f %6.3f", v[1], med
            }' "$times"
    done
    echo
done
