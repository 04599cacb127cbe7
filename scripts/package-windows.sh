#!/usr/bin/env bash
# The packages for Windows users, made from a cross-build with the window (build-win/ by
# default): the installed tree, stripped, as a zip to unpack anywhere (portable: the settings
# file goes to the folder current at start), and an installer made with Debian's NSIS. Prints
# the zip's and the installer's paths.
#   scripts/package-windows.sh [WINDOWS_BUILD]
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build-win}")
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=qvsound-$version-windows-x86_64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage"

cmake --install "$build" --prefix "$stage" --strip >/dev/null
# The DLLs beside the programs are installed as files: stripped here.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
for program in qvsound.exe qvagg.exe; do
    if [[ ! -f $stage/$program ]]; then
        echo "$program is missing from $stage: build the window for Windows first" >&2
        exit 1
    fi
done

(cd "$build/package" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")

# The uninstaller removes what the stage holds, deepest first, and no more.
files=$build/package/files.nsh
(
    cd "$stage"
    find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r file; do
        printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}"
    done
    find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r | while IFS= read -r folder; do
        printf 'RMDir "$INSTDIR\\%s"\n' "${folder//\//\\}"
    done
) >"$files"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
    -DICON="$build/windows/qvsound.ico" -DOUTFILE="$build/$name-setup.exe" \
    "$root/packaging/windows/installer.nsi" >/dev/null
echo "$build/$name.zip"
echo "$build/$name-setup.exe"
