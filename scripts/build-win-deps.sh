#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows, the libraries that the engine, qvagg and their tests link:
# libsndfile (static, from Debian's source package, without external codecs), libsoxr (static,
# from Debian's source package, without OpenMP), libebur128 (static, from Debian's source
# package), nettle (static, from Debian's source package) and GoogleTest (from
# /usr/src/googletest).
# CLI11 and nlohmann-json are headers and come from Debian's packages as they are. The result is
# a prefix kept between runs outside the clone, in the user's cache folder under a name made of
# this script's own hash (or in DEPS_FOLDER/prefix): a library that is there already is not
# built again. Prints the prefix last.
#   scripts/build-win-deps.sh [DEPS_FOLDER]
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/deb-src.sh
key=$(cat "$0" | sha256sum | cut -c1-12)
deps=$(realpath -m "${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/win64-deps-$key}")
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${QV_JOBS:-$(nproc)}
mkdir -p "$deps" "$prefix"

# Sets source_dir to the folder of Debian's source package (the one folder matching pattern
# that holds marker), fetched into $deps first where it is not there yet.
fetch_source() { # PACKAGE PATTERN MARKER
    if ! compgen -G "$deps/$2/$3" >/dev/null; then
        qv_ensure_deb_src "$1"
        (cd "$deps" && apt-get source "$1")
    fi
    source_dir=$(compgen -G "$deps/$2/$3" | head -n1 | xargs dirname)
}
# Cross-builds the CMake project in SOURCE_DIR (in $deps/build-NAME) and installs it in INSTALL.
build_with_cmake() { # SOURCE_DIR NAME INSTALL OPTIONS...
    local from=$1 build=$deps/build-$2 install=$3
    shift 3
    cmake -S "$from" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$install" "$@"
    cmake --build "$build" -j"$jobs"
    cmake --install "$build"
}
# The options of the LGPL libraries, the same for their static and their DLL builds.
sndfile_options=(-DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
    -DBUILD_REGTEST=OFF)
soxr_options=(-DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_LSR_BINDINGS=OFF)
ebur128_options=(-DENABLE_TESTS=OFF)

if [[ ! -f $prefix/lib/libsndfile.a ]]; then
    fetch_source libsndfile1 'libsndfile-*' CMakeLists.txt
    build_with_cmake "$source_dir" sndfile "$prefix" -DBUILD_SHARED_LIBS=OFF "${sndfile_options[@]}"
fi

if [[ ! -f $prefix/lib/libsoxr.a ]]; then
    fetch_source libsoxr0 'libsoxr-*' CMakeLists.txt
    build_with_cmake "$source_dir" soxr "$prefix" -DBUILD_SHARED_LIBS=OFF "${soxr_options[@]}"
    # Its build writes no pkg-config file for Windows.
    mkdir -p "$prefix/lib/pkgconfig"
    printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: soxr\nDescription: High quality, one-dimensional sample-rate conversion library\nVersion: 0.1.3\nLibs: -L${libdir} -lsoxr\nCflags: -I${includedir}\n' \
        "$prefix" >"$prefix/lib/pkgconfig/soxr.pc"
fi

# libebur128 (static, from Debian's source package): the engine's loudness meter.
if [[ ! -f $prefix/lib/libebur128.a ]]; then
    fetch_source libebur128 'libebur128-*' CMakeLists.txt
    build_with_cmake "$source_dir" ebur128 "$prefix" -DBUILD_SHARED_LIBS=OFF "${ebur128_options[@]}"
fi

# nettle (the SHA-256 of mods): static, from Debian's source package, its symmetric part only
# (the public-key part would need GMP), without assembler.
if [[ ! -f $prefix/lib/libnettle.a ]]; then
    fetch_source nettle 'nettle-*' configure
    # Debian's patches leave configure.ac newer than its outputs: no autotools are run.
    touch "$source_dir"/aclocal.m4 "$source_dir"/configure "$source_dir"/config.h.in \
        "$source_dir"/stamp-h.in
    (cd "$source_dir" &&
        ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
            --enable-static --disable-public-key --disable-documentation --disable-openssl \
            --disable-assembler &&
        make -j"$jobs" install-headers install-static install-pkgconfig)
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
    build_with_cmake /usr/src/googletest gtest "$prefix" -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF
fi
# The LGPL libraries once more as DLLs, in the prefix's dll/ folder: the window's programs link
# these, and the packages ship them beside the programs, where a user can replace them (the
# engine's tests and a build without the window link the static ones above).
dlls=$prefix/dll
for library in sndfile soxr ebur128; do
    [[ -f $dlls/lib/lib$library.dll.a ]] && continue
    options=${library}_options[@]
    source_dir=$(compgen -G "$deps/lib$library-*/CMakeLists.txt" | head -n1 | xargs dirname)
    build_with_cmake "$source_dir" "$library-dll" "$dlls" -DBUILD_SHARED_LIBS=ON "${!options}"
done
# The header-only libraries, as Debian has them, but in the prefix: /usr/include itself is no
# place for a cross compiler to look.
if [[ ! -f $prefix/include/CLI/CLI.hpp ]]; then
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
echo "$prefix"
