#!/usr/bin/env bash
# Cross-builds Qt 6 for 64-bit Windows from Debian's source package of the host's own Qt (the
# version of its moc, uic and rcc, which the cross-build uses): Core, Gui, Widgets and Test as
# DLLs, with the windows platform plugin for the window and the offscreen one for its tests.
# The prefix is kept outside the clone, in the user's cache folder, under a name made of the
# source version, the cross compiler's version and this script's own hash: a run that finds it
# complete prints it at once. Prints the prefix last. QV_QT_JOBS (10 by default) builds at once.
#   scripts/build-win-qt.sh
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deb-src.sh
triple=x86_64-w64-mingw32
version=$(dpkg-query -W -f='${source:Version}' libqt6core6)
compiler=$($triple-g++-posix -dumpfullversion)
key=$(cat "$0" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvane
prefix=$cache/qt6-win64-$version-gcc$compiler-$key
jobs=${QV_QT_JOBS:-10}

if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

# The source, one per version whatever this script's hash.
sources=$cache/sources/qt6-base-$version
if [[ ! -f $sources/.complete ]]; then
    qv_ensure_deb_src qt6-base
    rm -rf "$sources"
    mkdir -p "$sources"
    (cd "$sources" && apt-get source --download-only "qt6-base=$version" >/dev/null &&
        dpkg-source --no-check -x ./*.dsc tree >/dev/null)
    touch "$sources/.complete"
fi

work=$prefix.build
rm -rf "$work" "$prefix"
mkdir -p "$work"
# A toolchain of its own: the prefix depends on this script alone, not on the project's flags.
cat >"$work/toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TOOLCHAIN

# OpenGL off as input too (else the windows plugin wants dynamic GL); no tablet events (the
# source package has no wintab.h); off too what the editor does not use.
started=$(date +%s)
cmake -S "$sources/tree" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$work/configure.log"
configured=$(date +%s)
cmake --build "$work" -j"$jobs" >"$work/build.log"
built=$(date +%s)
cmake --install "$work" >"$work/install.log"
printf 'configure %s s, build %s s (-j%s)\n' $((configured - started)) $((built - configured)) \
    "$jobs" >"$prefix/build-time.txt"
cp "$work"/*.log "$prefix/"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
