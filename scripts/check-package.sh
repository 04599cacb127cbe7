#!/usr/bin/env bash
# Makes the Debian package of a build folder (default build/, an optimized build) and checks it:
# lintian finds no error and no warning (nor a binary without the hardening flags or with build
# notes left in it); unpacked into a fresh root, every file is there, the desktop entry and the
# file type pass their validators, the manual pages format without warnings, the installed
# programs run and the completion of qvagg answers in bash with bash-completion loaded. The
# package is left in the build folder.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}

if ! log=$(cd "$build" && cpack -G DEB 2>&1); then
    echo "$log" >&2
    exit 1
fi
package=$(ls -t "$build"/qvsound_*.deb | head -n1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"

failed=0
fail() {
    echo "package check: $*" >&2
    failed=1
}

# Debian's own check of the package.
lintian_report=$(lintian --tag-display-limit 0 --fail-on error,warning -I "$package" 2>&1 |
    grep -v '^running with root privileges' || true)
if ! lintian --tag-display-limit 0 --fail-on error,warning "$package" >/dev/null 2>&1; then
    fail "lintian: $lintian_report"
fi
if grep -E 'hardening-no-|binary-has-unneeded-section|unstripped-binary' <<<"$lintian_report"; then
    fail "lintian: binaries not built with the distribution's flags or not stripped"
fi
# An overridden remark still shows with -I; the overrides must leave none unexplained.
if grep -E '^[EWI]: ' <<<"$lintian_report"; then
    fail "lintian: a remark that no override explains"
fi
[[ $(dpkg-deb -f "$package" Recommends) == *bash-completion* ]] ||
    fail "the package does not recommend bash-completion"

usr=$root/usr
share=$usr/share
hicolor=$share/icons/hicolor
mime=application-x-quorvane-agg
expected=(
    "$usr/bin/qvagg" "$usr/bin/qvsound"
    "$share/applications/qvsound.desktop"
    "$share/mime/packages/qvsound-agg.xml"
    "$hicolor/scalable/apps/qvsound.svg" "$hicolor/scalable/mimetypes/$mime.svg"
    "$share/man/man1/qvagg.1.gz" "$share/man/man1/qvsound.1.gz"
    "$share/bash-completion/completions/qvagg"
    "$share/doc/qvsound/copyright" "$share/doc/qvsound/changelog.gz"
    "$share/lintian/overrides/qvsound"
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("$hicolor/${size}x$size/apps/qvsound.png" "$hicolor/${size}x$size/mimetypes/$mime.png")
done
for file in "${expected[@]}"; do
    [[ -f $file ]] || fail "missing ${file#"$root"}"
done
for program in qvagg qvsound; do
    [[ -x $usr/bin/$program ]] || fail "$program is not executable"
done

# Dependencies read from the binaries.
depends=$(dpkg-deb -f "$package" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "Depends is '$depends'"

# The desktop entry, and the file type it names, as the desktop's own tools read them.
entry=$share/applications/qvsound.desktop
if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n $report ]]; then
    fail "desktop-file-validate: $report"
fi
grep -qx 'MimeType=application/x-quorvane-agg;' "$entry" || fail "the entry names no AGG type"
cp -r "$share/mime" "$root/mime"
# (the copy is the user's own data folder, so the tool takes it as one it searches)
if ! report=$(XDG_DATA_HOME=$root update-mime-database "$root/mime" 2>&1) || [[ -n $report ]]; then
    fail "update-mime-database: $report"
fi
grep -q '^[0-9]*:application/x-quorvane-agg:\*\.agg$' "$root/mime/globs2" ||
    fail "the file type does not claim *.agg"

for page in "$share"/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
    name=$(basename "$page" .1.gz)
    zcat "$page" | grep -q "^\.TH .*\"$name [0-9][^\"]*\"" || fail "$name.1 shows no version"
done
zgrep -q '^\\fBlist\\fR' "$share/man/man1/qvagg.1.gz" || fail "qvagg.1 lists no commands"

for program in qvagg qvsound; do
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/$program" --version) ||
        fail "$program --version failed"
    [[ $version == "$program "[0-9]* ]] || fail "$program --version says '$version'"
done

words=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
                 COMP_WORDS=("$2" ""); COMP_CWORD=1; _qvagg
                 printf "%s\n" "${COMPREPLY[@]}"' - "$share/bash-completion/completions/qvagg" \
    "$usr/bin/qvagg")
grep -qx list <<<"$words" || fail "the completion offers no commands"

if ((failed)); then
    exit 1
fi
echo "package check: $package passed"
