# shellcheck shell=bash
# Sourced by the bench scripts, after they set build and bin (the build's bin folder): the check
# that the tools they run are built, their scratch folder work (made here or by themselves), the
# untimed warm-up before a timed command, a timed run under qvagg-measure, and the median of the
# rounds' figures.

# Exits with a message unless each tool named is built in the build folder $1.
qv_need_tools() {
    local build=$1 tool
    shift
    for tool in "$@"; do
        if [[ ! -x $build/bin/$tool ]]; then
            echo "$build/bin/$tool is missing: build first (cmake --build $build)" >&2
            exit 1
        fi
    done
}

# Checks that each tool named is built in $build, then makes the scratch folder work, named for
# the bench, in $QV_BENCH_DIR (default: /var/tmp), removed when the script exits.
# Usage: qv_bench_start NAME TOOL...
qv_bench_start() {
    local name=$1
    shift
    qv_need_tools "$build" "$@"
    work=$(mktemp -d "${QV_BENCH_DIR:-/var/tmp}/qvbench-$name.XXXXXX")
    trap 'rm -rf "$work"' EXIT
}

# Writes and deletes a scratch file of $1 bytes in work: on a virtual machine the first program
# that needs fresh page-cache memory after a pause pays a fault to the host for every page, and
# so every timed command finds that memory the host's already.
qv_warm_up() {
    head -c "$1" /dev/zero >"$work/scratch"
    rm -f "$work/scratch"
}

# Runs the command under qvagg-measure, which writes its seconds and peak RSS (KiB) to the file
# RESULT; --err pipe or --err terminal first gives its standard error to a pipe or a terminal.
# A command that fails ends the script, showing the end of its standard error.
# Usage: qv_measure RESULT [--err pipe|terminal] COMMAND...
qv_measure() {
    local result=$1
    shift
    local err=()
    if [[ $1 == --err ]]; then
        err=(--err "$2")
        shift 2
    fi
    if ! "$bin/qvagg-measure" "${err[@]}" "$result" "$@" >/dev/null 2>"$work/stderr.txt"; then
        echo "failed: $*" >&2
        tail -n 20 "$work/stderr.txt" >&2
        exit 1
    fi
}

# An awk function for the programs that figure the rounds' results, put before them:
# sorted_median(v, n) sorts v[1..n] in place (v[1] is then the least) and returns the median
# (of the middle two for an even n).
# shellcheck disable=SC2034
qv_awk_median='
function sorted_median(v, n,    i, j, x) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}'
