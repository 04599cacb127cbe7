#!/usr/bin/env bash
# The help of qvagg that README.md shows (between its "qvagg --help" markers, indented by four
# spaces) is what `qvagg --help` prints.
#   ReadmeHelpTest.sh QVAGG README
set -euo pipefail

shown=$(awk '/^<!-- end of qvagg --help -->$/ { inside = 0 }
             inside { sub(/^    /, ""); print }
             /^<!-- qvagg --help -->$/ { inside = 1 }' "$2")
if ! diff -u <(printf '%s\n' "$shown") <("$1" --help); then
    echo "README.md shows another help than qvagg --help: copy the new one into it" >&2
    exit 1
fi
