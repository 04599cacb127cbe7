#!/usr/bin/env bash
# Times qvagg on both roads of the rewrite against the fair limit of a crash-safe rewrite, a
# durable copy of the archive (copy to a temporary file beside it, fsync, rename, fsync of the
# folder), with cat for reference: repack, replace of one entry, add of 100 files, extract all
# (into an empty folder and over the files already there) and list, on 256 MiB in 4,000
# entries, 1 GiB in 16,000 entries and 256 MiB in 40,000 entries. Each figure comes from
# ROUNDS interleaved rounds (default 5): the ratio to the durable copy of the same round,
# minimum and median, and the largest peak RSS. Then the time per name of extract by name and of
# add, beyond the copying of bytes, at 40,000 entries against 4,000.
#
# Usage: bench/speed.sh [BUILD_DIR] [ROUNDS]      (default: build, 5)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 5 GiB are needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
bin=$build/bin
for tool in qvagg qvagg-mkbench qvagg-measure qvagg-durable-copy; do
    if [[ ! -x $bin/$tool ]]; then
        echo "$bin/$tool is missing: build first (cmake --build $build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${QV_BENCH_DIR:-/var/tmp}/qvbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
times=$work/times.txt # lines: CASE ROUND OP SECONDS PEAK_KIB

# Runs a command under qvagg-measure and records it as op of the case and round.
measure() {
    local label=$1 round=$2 op=$3
    shift 3
    local result=$work/measure.txt
    # Every measurement starts with nothing left to write back from the one before.
    sync
    if ! "$bin/qvagg-measure" "$result" "$@" >/dev/null 2>"$work/stderr.txt"; then
        echo "failed: $*" >&2
        tail -n 20 "$work/stderr.txt" >&2
        exit 1
    fi
    local seconds kib
    read -r seconds kib <"$result"
    echo "$label $round $op $seconds $kib" >>"$times"
}

# A fresh copy of the case's archive, on the disk before the next measurement.
fresh() {
    cp "$1/base.agg" "$1/a.agg"
    sync "$1/a.agg"
}

# The ratios of op to base, per round, of one case: "min median" of op/base and the largest
# peak RSS of op.
ratio() {
    awk -v c="$1" -v op="$2" -v base="$3" '
        $1 == c && $3 == op { t[$2] = $4; if ($5 > rss) rss = $5 }
        $1 == c && $3 == base { b[$2] = $4 }
        END {
            n = 0
            for (r in t) if (r in b && b[r] > 0) v[++n] = t[r] / b[r]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
            med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%5.2f %5.2f %8d", v[1], med, rss / 1024
        }' "$times"
}

# "min median" of the seconds of op in one case.
seconds() {
    awk -v c="$1" -v op="$2" '
        $1 == c && $3 == op { v[++n] = $4 }
        END {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
            med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%7.3f %7.3f", v[1], med
        }' "$times"
}

echo "qvagg speed on $(nproc) cores, $rounds rounds, in $work"

cases=("4000 268435456" "16000 1073741824" "40000 268435456")
# A quick look at other sizes: QV_BENCH_CASES="COUNT BYTES,COUNT BYTES,..."
if [[ -n ${QV_BENCH_CASES:-} ]]; then
    IFS=, read -ra cases <<<"$QV_BENCH_CASES"
fi
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    dir=$work/c$count-$bytes
    mkdir -p "$dir/one" "$dir/new"
    "$bin/qvagg-mkbench" archive "$dir/base.agg" "$count" "$bytes"
    "$bin/qvagg-mkbench" wavs "$dir/one" 1 70000 snd
    "$bin/qvagg-mkbench" wavs "$dir/new" 100 65536 new
    fresh "$dir"
done

for round in $(seq 1 "$rounds"); do
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        label=c$count-$bytes
        dir=$work/$label
        a=$dir/a.agg
        measure "$label" "$round" copy "$bin/qvagg-durable-copy" "$a" "$dir/copy.agg"
        rm -f "$dir/copy.agg"
        measure "$label" "$round" cat sh -c 'cat "$1" >"$2"' sh "$a" "$dir/cat.agg"
        rm -f "$dir/cat.agg"
        measure "$label" "$round" repack "$bin/qvagg" repack "$a"
        measure "$label" "$round" repack-wf "$bin/qvagg" --work-folder repack "$a"
        measure "$label" "$round" replace "$bin/qvagg" replace "$a" "$dir/one/snd000000.wav"
        measure "$label" "$round" replace-wf "$bin/qvagg" --work-folder replace "$a" \
            "$dir/one/snd000000.wav"
        fresh "$dir"
        measure "$label" "$round" add "$bin/qvagg" add "$a" "$dir/new"/new*.wav
        fresh "$dir"
        measure "$label" "$round" add-wf "$bin/qvagg" --work-folder add "$a" "$dir/new"/new*.wav
        fresh "$dir"
        rm -rf "$dir/out"
        mkdir "$dir/out"
        measure "$label" "$round" extract-empty "$bin/qvagg" extract "$a" --to "$dir/out"
        measure "$label" "$round" extract-over "$bin/qvagg" extract "$a" --to "$dir/out"
        rm -rf "$dir/out"
        measure "$label" "$round" list sh -c '"$1" list "$2" >/dev/null' sh "$bin/qvagg" "$a"
    done
done

echo
echo "ratio to the durable copy of the same round (min, median), peak RSS in MiB"
printf '%-28s' "work"
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    printf ' %-17s' "$count/$((bytes >> 20))MiB"
done
echo
row() {
    local title=$1 op=$2 base=${3:-copy}
    printf '%-28s' "$title"
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        read -r lo med rss <<<"$(ratio "c$count-$bytes" "$op" "$base")"
        printf ' %5s %5s %4sM' "$lo" "$med" "$rss"
    done
    echo
}
row "cat" cat
row "repack, direct" repack
row "repack, work folder" repack-wf
row "replace one, direct" replace
row "replace one, work folder" replace-wf
row "add 100, direct" add
row "add 100, work folder" add-wf
row "extract all, empty folder" extract-empty
row "extract all, over files" extract-over
row "list" list
echo
echo "work folder against direct, extraction over files against into an empty folder"
row "repack" repack-wf repack
row "replace one" replace-wf replace
row "add 100" add-wf add
row "extract over / empty" extract-over extract-empty
echo
echo "seconds (min, median)"
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    printf '%-14s durable copy %s   repack %s   repack-wf %s\n' "$count/$((bytes >> 20))MiB" \
        "$(seconds "c$count-$bytes" copy)" "$(seconds "c$count-$bytes" repack)" \
        "$(seconds "c$count-$bytes" repack-wf)"
done

# --- Per-name costs: extract by name and add, at 4,000 and 40,000 small entries ---
names=${QV_BENCH_NAMES:-2000}
for count in 4000 40000; do
    dir=$work/n$count
    mkdir -p "$dir/new"
    "$bin/qvagg-mkbench" archive "$dir/base.agg" "$count" $((count * 2048))
    "$bin/qvagg-mkbench" wavs "$dir/new" "$names" 1024 zzz
    fresh "$dir"
    picked=()
    for ((i = 0; i < names; i++)); do
        picked+=("$(printf 'snd%06d.wav' $((i * count / names)))")
    done
    for round in $(seq 1 "$rounds"); do
        rm -rf "$dir/out"
        mkdir "$dir/out"
        measure "n$count" "$round" list sh -c '"$1" list "$2" >/dev/null' sh "$bin/qvagg" "$dir/a.agg"
        measure "n$count" "$round" extract-names "$bin/qvagg" extract "$dir/a.agg" --to "$dir/out" \
            -- "${picked[@]}"
        measure "n$count" "$round" repack "$bin/qvagg" repack "$dir/a.agg"
        measure "n$count" "$round" add-names "$bin/qvagg" add "$dir/a.agg" "$dir/new"/zzz*.wav
        fresh "$dir"
    done
done

# Per name: (min of the named work - min of its base) / names, in microseconds.
per_name() {
    awk -v c="$1" -v op="$2" -v base="$3" -v k="$names" '
        $1 == c && $3 == op && (t == "" || $4 < t) { t = $4 }
        $1 == c && $3 == base && (b == "" || $4 < b) { b = $4 }
        END { printf "%.2f", (t - b) / k * 1e6 }' "$times"
}
echo
echo "time per name beyond the copying of bytes, $names names, in microseconds"
for what in "extract by name:extract-names:list" "add:add-names:repack"; do
    IFS=: read -r title op base <<<"$what"
    small=$(per_name n4000 "$op" "$base")
    large=$(per_name n40000 "$op" "$base")
    printf '%-18s 4000 entries %8s   40000 entries %8s   ratio %s\n' "$title" "$small" "$large" \
        "$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
