#!/usr/bin/env bash
# Times qvagg repack, replace of one entry and add of 100 files on an archive of 256 MiB in
# 4000 entries, each against a plain copy of the archive in the same run, and reports the
# peak RSS of qvagg. Usage: bench/repack_vs_copy.sh [BUILD_DIR]   (default: build)
# The work files go to $QV_BENCH_DIR (default: $TMPDIR or /tmp); about 800 MiB are needed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
for tool in qvagg qvagg-mkbench qvagg-measure; do
    if [[ ! -x $bin/$tool ]]; then
        echo "$bin/$tool is missing: build first (cmake --build $build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${QV_BENCH_DIR:-${TMPDIR:-/tmp}}/qvbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
archive=$work/bench.agg
copy=$work/copy.agg

# Runs a command under qvagg-measure; sets SECONDS_TAKEN and PEAK_KIB.
measure() {
    local result=$work/measure.txt
    if ! "$bin/qvagg-measure" "$result" "$@" >/dev/null 2>"$work/stderr.txt"; then
        echo "failed: $*" >&2
        tail -n 20 "$work/stderr.txt" >&2
        exit 1
    fi
    read -r SECONDS_TAKEN PEAK_KIB <"$result"
}

plain_copy() {
    rm -f "$copy"
    measure sh -c 'cat "$1" > "$2"' sh "$archive" "$copy"
    COPY_SECONDS=$SECONDS_TAKEN
    rm -f "$copy"
}

report() {
    local what=$1
    local ratio
    ratio=$(awk -v a="$SECONDS_TAKEN" -v b="$COPY_SECONDS" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    local verdict
    verdict=$(awk -v r="$ratio" 'BEGIN { print (r < 2.5 ? "within the aim of 2.5" : "ABOVE the aim of 2.5") }')
    printf '%-22s %8.3f s   copy %8.3f s   ratio %5s (%s)   peak RSS %6d KiB\n' \
        "$what" "$SECONDS_TAKEN" "$COPY_SECONDS" "$ratio" "$verdict" "$PEAK_KIB"
}

echo "Writing a 256 MiB archive of 4000 entries in $work"
"$bin/qvagg-mkbench" archive "$archive" 4000 $((256 * 1024 * 1024))
size=$(wc -c <"$archive")
echo "archive: $size bytes"
# Warm the cache the same way for every measurement.
cat "$archive" >/dev/null

plain_copy
measure "$bin/qvagg" repack "$archive"
report "repack" 

mkdir -p "$work/one"
"$bin/qvagg-mkbench" wavs "$work/one" 1 70000 snd
plain_copy
measure "$bin/qvagg" replace "$archive" "$work/one/snd000000.wav"
report "replace 1 entry"

mkdir -p "$work/new"
"$bin/qvagg-mkbench" wavs "$work/new" 100 65536 new
plain_copy
measure "$bin/qvagg" add "$archive" "$work/new"/new*.wav
report "add 100 entries"

# The runs did real work: every entry is still whole, and the new ones are there.
"$bin/qvagg" verify "$archive"
entries=$("$bin/qvagg" list "$archive" | wc -l)
if [[ $entries -ne 4100 ]]; then
    echo "expected 4100 entries after the add, found $entries" >&2
    exit 1
fi
echo "verified: $entries entries"
