#!/usr/bin/env bash
# The manual page of qvagg written from the help of a stand-in qvagg: one help for all commands
# (as qvagg shows today), or a help of each command's own; either way every command and option
# shows once with its text, and the page formats without warnings.
#   ManPageTest.sh MAKE_PAGE_SCRIPT TEMPLATE
set -euo pipefail

make_page=$1
template=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A qvagg that answers --help and --version; with own=1 each command has a help of its own.
stand_in() {
    cat >"$work/qvagg" <<STANDIN
#!/usr/bin/env bash
if [[ \$1 == --version ]]; then echo "qvagg 9.9"; exit 0; fi
if [[ $1 == 1 && \$1 == extract ]]; then
    printf '%s\n' "Usage: qvagg extract ARCHIVE [--to DIR] [NAME...]" "" "Options:" \
        "  --to DIR    the folder, made when it is missing" \
        "  --a-very-long-option-name-that-fills-the-column VALUE" \
        "              its text on the next line"
    exit 0
fi
printf '%s\n' "Usage: qvagg COMMAND ARCHIVE [ARGUMENTS]" "" \
    "  list ARCHIVE [-0]                     entry names, one per line" \
    "  extract ARCHIVE [--to DIR] [NAME...]  the named entries as" \
    "                                        DIR/NAME; . and \\\\ kept" \
    "" "  --help      show this text" "" ".Names are bytes: 'quoted' -- and \\\\ too."
STANDIN
    chmod +x "$work/qvagg"
}

check() {
    local what=$1 page=$2 text warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$what: warnings: $warnings"; failed=1; }
    text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/^ *//')
    shift 2
    local expected
    for expected in "$@"; do
        if [[ $(grep -cxF -- "$expected" <<<"$text") != 1 ]]; then
            echo "$what: not once: '$expected'"
            failed=1
        fi
    done
    if grep -q 'list ARCHIVE.*entry names' <<<"$text"; then
        echo "$what: a term repeated in its text"
        failed=1
    fi
}

common=("list ARCHIVE [-0]" "entry names, one per line" "extract ARCHIVE [--to DIR] [NAME...]"
        "the named entries as DIR/NAME; . and \\ kept" "--help show this text"
        ".Names are bytes: 'quoted' -- and \\ too.")

stand_in 0
bash "$make_page" "$work/qvagg" "$template" "$work/one.1"
check "one help" "$work/one.1" "${common[@]}"
grep -q '9\.9' "$work/one.1" || { echo "one help: no version"; failed=1; }

stand_in 1
bash "$make_page" "$work/qvagg" "$template" "$work/own.1"
check "own helps" "$work/own.1" "${common[@]}" "Usage: qvagg extract ARCHIVE [--to DIR] [NAME...]" \
    "--to DIR" "the folder, made when it is missing" \
    "--a-very-long-option-name-that-fills-the-column VALUE" "its text on the next line"

exit $failed
