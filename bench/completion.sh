#!/usr/bin/env bash
# Times the bash completion of entry names (packaging/completion/qvagg, with bash-completion
# loaded) on an archive of COUNT entries (default 20,000), against `qvagg list -0` of the same
# archive in the same run: the aim is all names offered in under 0.5 s. Each figure is the
# median of ROUNDS rounds (default 5).
#
# Usage: bench/completion.sh [BUILD_DIR] [COUNT] [ROUNDS]      (default: build, 20000, 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-20000}
rounds=${3:-5}
bin=$build/bin
source "$root/bench/helpers.sh"
qv_need_tools "$build" qvagg qvagg-mkbench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/qvagg-mkbench" archive "$work/big.agg" "$count" $((count * 100))

# Seconds of one run of the words, measured inside one bash.
measure() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        what=$1; shift
        start=$EPOCHREALTIME
        if [[ $what == complete ]]; then
            COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qvagg
            [[ ${#COMPREPLY[@]} -gt 0 ]] || { echo "nothing offered" >&2; exit 1; }
        else
            "$@" >/dev/null
        fi
        awk -v end="$EPOCHREALTIME" -v start="$start" "BEGIN { print end - start }"' - "$root/packaging/completion/qvagg" "$@"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

list=() complete=()
for ((round = 0; round < rounds; ++round)); do
    list+=("$(measure list "$bin/qvagg" list -0 "$work/big.agg")")
    complete+=("$(measure complete "$bin/qvagg" extract "$work/big.agg" "")")
done
list_median=$(printf '%s\n' "${list[@]}" | median)
complete_median=$(printf '%s\n' "${complete[@]}" | median)
printf 'entries %d, rounds %d\n' "$count" "$rounds"
printf 'qvagg list -0        %8.3f s\n' "$list_median"
printf 'completion of names  %8.3f s  (%.1fx the list; aim: under 0.5 s)\n' "$complete_median" \
    "$(awk -v a="$complete_median" -v b="$list_median" 'BEGIN { print a / b }')"
