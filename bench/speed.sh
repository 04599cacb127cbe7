#!/usr/bin/env bash
# Times qvagg against the fair limit of a crash-safe rewrite, a durable copy of the archive over
# itself (copy to a temporary file beside it, fsync, rename over it, which frees the old file,
# fsync of the folder), with cat to a new file for reference, and
# against zip -0, 7z -mx0, tar and bsdtar on the same files: repack (standard error to a pipe, to a
# file and to a terminal, and with -q; with and without the backup), both roads of repack,
# replace of one entry and add of 100 files, add of 10, remove and rename of one entry, extract
# all (into an empty folder and over the files already there), extract of one name, and list. Every qvagg
# command that rewrites runs with --no-backup, as the copy keeps no old file either; the
# backup's own cost is shown apart.
#
# Each figure comes from ROUNDS rounds (default 5): the ratio to the durable copy timed next to
# it, minimum and median, the least time against the least of the copies, and the largest peak
# RSS. Every command is timed in a pair with its own
# durable copy, the copy first in odd rounds and second in even ones, and the commands of a case
# run in one order in odd rounds and in the opposite order in even ones. Before each timed
# command its inputs are restored, a scratch file of the archive's size is written and deleted
# and the file system is synced (all untimed): on a virtual machine the first program that needs
# fresh page-cache memory after a pause pays a fault to the host for every page, and the dirty
# data of the set-up would otherwise be written back while the next command runs. A command that
# rewrites the whole archive and syncs it does at least the copy's work, so its ratio below 0.95
# is marked "suspect": that round measured the machine, not the command.
#
# Usage: bench/speed.sh [BUILD_DIR] [ROUNDS]      (default: build, 5)
# The files go to $QV_BENCH_DIR (default: /var/tmp); about 3 GiB are needed.
# QV_BENCH_CASES="COUNT BYTES,COUNT BYTES,..." picks other cases; QV_BENCH_OPS="op op ..." only
# those commands (each with its copy); QV_BENCH_PEERS=0 leaves the peers out;
# QVAGG=PATH times another qvagg binary (an older build, say) with the same tools.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_need_tools "$build" qvagg qvagg-mkbench qvagg-measure qvagg-durable-copy
qvagg=${QVAGG:-$bin/qvagg}

work=$(mktemp -d "${QV_BENCH_DIR:-/var/tmp}/qvbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
times=$work/times.txt # lines: CASE ROUND OP SECONDS PEAK_KIB; OP's own copy is "copy:OP"

# The peers that are installed; a missing one is skipped.
peers=()
if [[ ${QV_BENCH_PEERS:-1} != 0 ]]; then
    command -v zip >/dev/null && command -v unzip >/dev/null && peers+=(zip)
    command -v 7z >/dev/null && peers+=(7z)
    command -v tar >/dev/null && peers+=(tar)
    command -v bsdtar >/dev/null && peers+=(bsdtar)
fi

qv_ops=(cat repack repack-file repack-tty repack-quiet repack-backup repack-wf replace replace-wf add10
    add100 add100-wf remove1 rename1 extract-empty extract-over extract-one list)
peer_ops=()
for peer in "${peers[@]}"; do
    case $peer in
    zip) peer_ops+=(zip-update1 zip-remove1 zip-extract zip-list) ;;
    7z) peer_ops+=(7z-update1 7z-remove1 7z-rename1 7z-extract 7z-list) ;;
    tar) peer_ops+=(tar-update1 tar-remove1 tar-extract tar-list) ;;
    bsdtar) peer_ops+=(bsdtar-update1 bsdtar-extract bsdtar-list) ;;
    esac
done
ops=("${qv_ops[@]}" "${peer_ops[@]}")
if [[ -n ${QV_BENCH_OPS:-} ]]; then
    read -ra ops <<<"${QV_BENCH_OPS}"
fi

# True for a command that rewrites the whole archive and syncs it: at least the copy's work.
does_copy_work() {
    case $1 in
    repack | repack-* | replace | replace-wf | add10 | add100 | add100-wf | remove1 | rename1) return 0 ;;
    *) return 1 ;;
    esac
}

# Writes and deletes the scratch file, then syncs, so that the command finds the memory warm and
# no dirty data of what came before is written back while it runs.
settle() {
    qv_warm_up "$(stat -c %s "$dir/base.agg")"
    sync
}

# Runs a command under qvagg-measure, settled, and records it as op of the case and round.
# --err pipe or --err terminal first gives its standard error to a pipe or a terminal.
timed() {
    local label=$1 round=$2 op=$3
    shift 3
    local result=$work/measure.txt
    settle
    qv_measure "$result" "$@"
    local seconds kib
    read -r seconds kib <"$result"
    echo "$label $round $op $seconds $kib" >>"$times"
}

# The durable copy that goes with op: over a file of its own, so that it copies the same bytes
# whatever op did to the archive; like a rewrite without backup, it frees the old file.
paired_copy() {
    timed "$1" "$2" "copy:$3" "$bin/qvagg-durable-copy" "$dir/c.agg" "$dir/c.agg"
}

# Times op's command and its durable copy in a pair, the copy first in odd rounds.
measure() {
    local label=$1 round=$2 op=$3
    if ((round % 2 == 1)); then
        paired_copy "$label" "$round" "$op"
        timed "$@"
    else
        timed "$@"
        paired_copy "$label" "$round" "$op"
    fi
}

# A fresh copy of the case's archive (the sync before the next timed command writes it out).
fresh() {
    rm -f "$dir/a.agg.bak"
    cp "$dir/base.agg" "$dir/a.agg"
}

# A fresh copy of a peer's archive.
fresh_peer() {
    cp "$dir/base.$1" "$dir/p.$1"
}

# An empty folder out, and the folder over, which holds every entry already.
empty_out() {
    rm -rf "$dir/out"
    mkdir "$dir/out"
}

# Runs op of the case for one round: what it needs first (untimed), then the timed command.
run_op() {
    local label=$1 round=$2 op=$3
    local a=$dir/a.agg q=(measure "$label" "$round" "$op")
    case $op in
    cat)
        "${q[@]}" sh -c 'cat "$1" >"$2"' sh "$a" "$dir/cat.agg"
        rm -f "$dir/cat.agg"
        ;;
    repack) "${q[@]}" --err pipe "$qvagg" repack --no-backup "$a" ;;
    repack-file) "${q[@]}" "$qvagg" repack --no-backup "$a" ;;
    repack-tty) "${q[@]}" --err terminal "$qvagg" repack --no-backup "$a" ;;
    repack-quiet) "${q[@]}" --err pipe "$qvagg" -q repack --no-backup "$a" ;;
    repack-backup)
        rm -f "$a.bak"
        "${q[@]}" --err pipe "$qvagg" repack "$a"
        rm -f "$a.bak"
        ;;
    repack-wf) "${q[@]}" --err pipe "$qvagg" --work-folder repack --no-backup "$a" ;;
    replace) "${q[@]}" --err pipe "$qvagg" replace --no-backup "$a" "$dir/one/snd000000.wav" ;;
    replace-wf)
        "${q[@]}" --err pipe "$qvagg" --work-folder replace --no-backup "$a" \
            "$dir/one/snd000000.wav"
        ;;
    add10)
        "${q[@]}" --err pipe "$qvagg" add --no-backup "$a" "$dir/new"/new00000[0-9].wav
        fresh
        ;;
    add100)
        "${q[@]}" --err pipe "$qvagg" add --no-backup "$a" "$dir/new"/new*.wav
        fresh
        ;;
    add100-wf)
        "${q[@]}" --err pipe "$qvagg" --work-folder add --no-backup "$a" "$dir/new"/new*.wav
        fresh
        ;;
    remove1)
        "${q[@]}" --err pipe "$qvagg" remove --no-backup "$a" snd000001.wav
        fresh
        ;;
    rename1)
        "${q[@]}" --err pipe "$qvagg" rename --no-backup "$a" snd000001.wav renamed.wav
        fresh
        ;;
    extract-empty)
        empty_out
        "${q[@]}" --err pipe "$qvagg" extract "$a" --to "$dir/out"
        rm -rf "$dir/out"
        ;;
    extract-over)
        "${q[@]}" --err pipe "$qvagg" extract "$a" --to "$dir/files"
        ;;
    extract-one)
        empty_out
        "${q[@]}" --err pipe "$qvagg" extract "$a" --to "$dir/out" snd000002.wav
        rm -rf "$dir/out"
        ;;
    list) "${q[@]}" sh -c '"$1" list "$2" >/dev/null' sh "$qvagg" "$a" ;;
    zip-update1)
        fresh_peer zip
        "${q[@]}" sh -c 'cd "$1" && zip -0 -q ../p.zip snd000000.wav' sh "$dir/one"
        ;;
    zip-remove1)
        fresh_peer zip
        "${q[@]}" zip -q -d "$dir/p.zip" snd000001.wav
        ;;
    zip-extract)
        empty_out
        "${q[@]}" unzip -q "$dir/base.zip" -d "$dir/out"
        rm -rf "$dir/out"
        ;;
    zip-list) "${q[@]}" sh -c 'unzip -l "$1" >/dev/null' sh "$dir/base.zip" ;;
    7z-update1)
        fresh_peer 7z
        "${q[@]}" sh -c 'cd "$1" && 7z u -mx0 ../p.7z snd000000.wav >/dev/null' sh "$dir/one"
        ;;
    7z-remove1)
        fresh_peer 7z
        "${q[@]}" sh -c '7z d "$1" snd000001.wav >/dev/null' sh "$dir/p.7z"
        ;;
    7z-rename1)
        fresh_peer 7z
        "${q[@]}" sh -c '7z rn "$1" snd000001.wav renamed.wav >/dev/null' sh "$dir/p.7z"
        ;;
    7z-extract)
        empty_out
        "${q[@]}" sh -c '7z x -o"$2" "$1" >/dev/null' sh "$dir/base.7z" "$dir/out"
        rm -rf "$dir/out"
        ;;
    7z-list) "${q[@]}" sh -c '7z l "$1" >/dev/null' sh "$dir/base.7z" ;;
    tar-update1)
        fresh_peer tar
        "${q[@]}" tar -uf "$dir/p.tar" -C "$dir/one" snd000000.wav
        ;;
    tar-remove1)
        fresh_peer tar
        "${q[@]}" tar --delete -f "$dir/p.tar" snd000001.wav
        ;;
    tar-extract)
        empty_out
        "${q[@]}" tar -xf "$dir/base.tar" -C "$dir/out"
        rm -rf "$dir/out"
        ;;
    tar-list) "${q[@]}" sh -c 'tar -tf "$1" >/dev/null' sh "$dir/base.tar" ;;
    bsdtar-update1)
        fresh_peer tar
        "${q[@]}" bsdtar -uf "$dir/p.tar" -C "$dir/one" snd000000.wav
        ;;
    bsdtar-extract)
        empty_out
        "${q[@]}" bsdtar -xf "$dir/base.tar" -C "$dir/out"
        rm -rf "$dir/out"
        ;;
    bsdtar-list) "${q[@]}" sh -c 'bsdtar -tf "$1" >/dev/null' sh "$dir/base.tar" ;;
    *)
        echo "unknown command $op" >&2
        exit 1
        ;;
    esac
}

# The ratios of op to base, per round, of one case: "min median" of op/base, the largest peak
# RSS of op, and the least time of op against the least of base, or of every copy of the case
# when base is a copy (the rounds least disturbed by other work on the machine); "-" when op
# was not timed.
ratio() {
    awk -v c="$1" -v op="$2" -v base="$3" "$qv_awk_median"'
        $1 == c && $3 == op { t[$2] = $4; if ($5 > rss) rss = $5; if (lt == "" || $4 < lt) lt = $4 }
        $1 == c && $3 == base { b[$2] = $4 }
        $1 == c && ($3 == base || (index(base, "copy:") == 1 && index($3, "copy:") == 1)) {
            if (lb == "" || $4 < lb) lb = $4
        }
        END {
            n = 0
            for (r in t) if (r in b && b[r] > 0) v[++n] = t[r] / b[r]
            if (n == 0) { printf "- - - -"; exit }
            med = sorted_median(v, n)
            printf "%.2f %.2f %d %.2f", v[1], med, rss / 1024, (lb > 0 ? lt / lb : 0)
        }' "$times"
}

# "min median" of the seconds of every durable copy of one case.
copy_seconds() {
    awk -v c="$1" "$qv_awk_median"'
        $1 == c && index($3, "copy:") == 1 { v[++n] = $4 }
        END {
            if (n == 0) { printf "- -"; exit }
            med = sorted_median(v, n)
            printf "%.3f %.3f", v[1], med
        }' "$times"
}

# The rounds of one case in which op, which does at least the copy's work, took less than 0.95
# of its copy: "ROUND OP_SECONDS COPY_SECONDS" a line.
suspect_rounds() {
    awk -v c="$1" -v op="$2" '
        $1 == c && $3 == op { t[$2] = $4 }
        $1 == c && $3 == "copy:" op { b[$2] = $4 }
        END { for (r in t) if (r in b && t[r] < 0.95 * b[r]) print r, t[r], b[r] }' "$times" |
        sort -n
}

# "min median" of the seconds of op in one case, or of op minus base of the same round.
seconds() {
    awk -v c="$1" -v op="$2" -v base="${3:-}" "$qv_awk_median"'
        $1 == c && $3 == op { t[$2] = $4 }
        $1 == c && $3 == base { b[$2] = $4 }
        END {
            n = 0
            for (r in t) if (base == "" || r in b) v[++n] = t[r] - (base == "" ? 0 : b[r])
            if (n == 0) { printf "- -"; exit }
            med = sorted_median(v, n)
            printf "%.3f %.3f", v[1], med
        }' "$times"
}

echo "qvagg speed on $(nproc) cores, $rounds rounds, in $work"
echo "peers: ${peers[*]:-none}"

cases=("4000 268435456" "16000 268435456" "40000 268435456" "100000 67108864" "100000 268435456")
if [[ -n ${QV_BENCH_CASES:-} ]]; then
    IFS=, read -ra cases <<<"$QV_BENCH_CASES"
fi
wants() {
    local op
    for op in "${ops[@]}"; do
        [[ $op == "$1"* ]] && return 0
    done
    return 1
}
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    dir=$work/c$count-$bytes
    mkdir -p "$dir/one" "$dir/new" "$dir/files"
    "$bin/qvagg-mkbench" archive "$dir/base.agg" "$count" "$bytes"
    "$bin/qvagg-mkbench" wavs "$dir/one" 1 70000 snd
    "$bin/qvagg-mkbench" wavs "$dir/new" 100 65536 new
    # The entries as files: what extract-over writes over, and what the peers pack.
    "$bin/qvagg" extract "$dir/base.agg" --to "$dir/files" 2>/dev/null
    if wants zip; then
        (cd "$dir/files" && find . -name '*.wav' | sort | zip -0 -q "$dir/base.zip" -@)
    fi
    if wants 7z; then
        (cd "$dir/files" && 7z a -mx0 "$dir/base.7z" . >/dev/null)
    fi
    if wants tar || wants bsdtar; then
        (cd "$dir/files" && find . -name '*.wav' | sort | sed 's|^\./||' | tar -cf "$dir/base.tar" -T -)
    fi
    cp "$dir/base.agg" "$dir/c.agg"
    fresh
done

for round in $(seq 1 "$rounds"); do
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        label=c$count-$bytes
        dir=$work/$label
        order=("${ops[@]}")
        if ((round % 2 == 0)); then
            order=()
            for ((k = ${#ops[@]} - 1; k >= 0; k--)); do
                order+=("${ops[k]}")
            done
        fi
        for op in "${order[@]}"; do
            run_op "$label" "$round" "$op"
        done
        fresh
    done
done

title_of() {
    case $1 in
    cat) echo '`cat`' ;;
    repack) echo "repack" ;;
    repack-file) echo "repack, standard error to a file" ;;
    repack-tty) echo "repack, standard error to a terminal" ;;
    repack-quiet) echo 'repack `-q`' ;;
    repack-backup) echo "repack keeping the backup" ;;
    repack-wf) echo 'repack `--work-folder`' ;;
    replace) echo "replace one" ;;
    replace-wf) echo 'replace one `--work-folder`' ;;
    add10) echo "add 10" ;;
    add100) echo "add 100" ;;
    add100-wf) echo 'add 100 `--work-folder`' ;;
    remove1) echo "remove one" ;;
    rename1) echo "rename one" ;;
    extract-empty) echo "extract all, into an empty folder" ;;
    extract-over) echo "extract all, over the files there" ;;
    extract-one) echo "extract one name" ;;
    list) echo "list" ;;
    zip-update1) echo '`zip -0`: update one' ;;
    zip-remove1) echo '`zip -d`: remove one' ;;
    zip-extract) echo '`unzip`: extract all, into an empty folder' ;;
    zip-list) echo '`unzip -l`: list' ;;
    7z-update1) echo '`7z u -mx0`: update one' ;;
    7z-remove1) echo '`7z d`: remove one' ;;
    7z-rename1) echo '`7z rn`: rename one' ;;
    7z-extract) echo '`7z x`: extract all, into an empty folder' ;;
    7z-list) echo '`7z l`: list' ;;
    tar-update1) echo '`tar -u`: update one' ;;
    tar-remove1) echo '`tar --delete`: remove one' ;;
    tar-extract) echo '`tar -x`: extract all, into an empty folder' ;;
    tar-list) echo '`tar -t`: list' ;;
    bsdtar-update1) echo '`bsdtar -u`: update one' ;;
    bsdtar-extract) echo '`bsdtar -x`: extract all, into an empty folder' ;;
    bsdtar-list) echo '`bsdtar -t`: list' ;;
    *) echo "$1" ;;
    esac
}

# The title and the head of a table of the cases, each named by its entry count, between, and
# its MiB.
table_head() {
    local title=$1 between=$2
    echo
    echo "$title"
    echo
    printf '| work |'
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        printf ' %s%s%s MiB |' "$count" "$between" "$((bytes >> 20))"
    done
    echo
    printf '|---|'
    for size_case in "${cases[@]}"; do printf -- '---|'; done
    echo
}

# A ratio below 0.95 of a command that does at least the copy's work is marked.
mark() {
    if does_copy_work "$1" && awk -v x="$2" 'BEGIN { exit !(x < 0.95) }'; then
        printf '%s suspect' "$2"
    else
        printf '%s' "$2"
    fi
}

table_head "Ratio to the durable copy timed in a pair with it (min / median; least time against least), peak RSS" " entries, "
printf '| durable copy (seconds) |'
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    read -r lo med <<<"$(copy_seconds "c$count-$bytes")"
    printf ' %s / %s s |' "$lo" "$med"
done
echo
for op in "${ops[@]}"; do
    printf '| %s |' "$(title_of "$op")"
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        read -r lo med rss least <<<"$(ratio "c$count-$bytes" "$op" "copy:$op")"
        printf ' %s / %s; %s, %s MiB |' "$(mark "$op" "$lo")" "$(mark "$op" "$med")" \
            "$(mark "$op" "$least")" "$rss"
    done
    echo
done

suspects=()
for op in "${ops[@]}"; do
    does_copy_work "$op" || continue
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        while read -r r t b; do
            suspects+=("$(title_of "$op") at $count entries, $((bytes >> 20)) MiB, round $r: $t s against the copy's $b s")
        done < <(suspect_rounds "c$count-$bytes" "$op")
    done
done
if ((${#suspects[@]} > 0)); then
    echo
    echo "Suspect: these commands rewrite and sync the whole archive, at least the copy's work, yet"
    echo "took less than 0.95 of the copy timed beside them; such a round measured something else"
    echo "(the disk busy with other work during the copy, or a command that skipped work):"
    echo
    printf -- '- %s\n' "${suspects[@]}"
fi

table_head "Against another command of the same round (min / median)" " / "
against() {
    local title=$1 op=$2 base=$3
    printf '| %s |' "$title"
    for size_case in "${cases[@]}"; do
        read -r count bytes <<<"$size_case"
        read -r lo med _ _ <<<"$(ratio "c$count-$bytes" "$op" "$base")"
        printf ' %s / %s |' "$lo" "$med"
    done
    echo
}
against "add 10 against repack" add10 repack
against "add 100 against repack" add100 repack
against "replace one against repack" replace repack
against "repack to a terminal against -q" repack-tty repack-quiet
against "repack to a pipe against -q" repack repack-quiet
against "extract one name against list" extract-one list
against "repack keeping the backup against without" repack-backup repack
against "repack --work-folder against the direct road" repack-wf repack
against "extract over the files against into an empty folder" extract-over extract-empty
printf '| the backup'"'"'s own cost, seconds (repack keeping it minus without) |'
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    read -r lo med <<<"$(seconds "c$count-$bytes" repack-backup repack)"
    printf ' %s / %s |' "$lo" "$med"
done
echo

echo
echo "Seconds (min / median)"
echo
for size_case in "${cases[@]}"; do
    read -r count bytes <<<"$size_case"
    printf '%s entries, %s MiB: copy %s' "$count" "$((bytes >> 20))" \
        "$(copy_seconds "c$count-$bytes" | tr ' ' /)"
    for op in "${ops[@]}"; do
        read -r lo med <<<"$(seconds "c$count-$bytes" "$op")"
        [[ $lo == - ]] || printf ' %s %s/%s' "$op" "$lo" "$med"
    done
    echo
done
