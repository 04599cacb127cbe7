#!/usr/bin/env bash
# Writes the manual page qvagg(1): the hand-written sections of the template, with the line
# "@COMMANDS@" replaced by what `qvagg --help` says and, for each command whose own help says
# more, what `qvagg COMMAND --help` says; "@VERSION@" becomes the line of `qvagg --version`
# and "@DATE@" the date of the release.
#   MakeQvaggPage.sh QVAGG TEMPLATE OUTPUT [DATE]
set -euo pipefail

qvagg=$1
template=$2
output=$3
date=${4:-}
here=$(dirname "$0")

help=$("$qvagg" --help)
version=$("$qvagg" --version)
commands=$(sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p' <<<"$help")

mkdir -p "$(dirname "$output")"
body=$(mktemp)
trap 'rm -f "$body" "$output.new"' EXIT
{
    echo ".SH COMMANDS"
    awk -v usage=skip -v heading=SS -f "$here/HelpToRoff.awk" <<<"$help"
    for command in $commands; do
        own=$("$qvagg" "$command" --help)
        if [[ $own != "$help" ]]; then
            echo ".SS $command"
            awk -v usage=show -v heading=B -v omit="Options of every command" \
                -f "$here/HelpToRoff.awk" <<<"$own"
        fi
    done
} >"$body"

sed -e "s/@VERSION@/${version//\//\\/}/" -e "s/@DATE@/$date/" -e "/^@COMMANDS@\$/{r $body" -e 'd}' "$template" \
    >"$output.new"
mv "$output.new" "$output"
