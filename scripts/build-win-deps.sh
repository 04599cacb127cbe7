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

if [[ ! -f $prefix/lib/libsndfile.a ]]; then
    if ! compgen -G "$deps/libsndfile-*/CMakeLists.txt" >/dev/null; then
        qv_ensure_deb_src libsndfile1
        (cd "$deps" && apt-get source libsndfile1)
    fi
    source_dir=$(compgen -G "$deps/libsndfile-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$source_dir" -B "$deps/build-sndfile" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
    cmake --build "$deps/build-sndfile" -j"$jobs"
    cmake --install "$deps/build-sndfile"
fi

if [[ ! -f $prefix/lib/libsoxr.a ]]; then
    if ! compgen -G "$deps/libsoxr-*/CMakeLists.txt" >/dev/null; then
        qv_ensure_deb_src libsoxr0
        (cd "$deps" && apt-get source libsoxr0)
    fi
    source_dir=$(compgen -G "$deps/libsoxr-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$source_dir" -B "$deps/build-soxr" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_LSR_BINDINGS=OFF
    cmake --build "$deps/build-soxr" -j"$jobs"
    cmake --install "$deps/build-soxr"
    # Its build writes no pkg-config file for Windows.
    mkdir -p "$prefix/lib/pkgconfig"
    printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: soxr\nDescription: High quality, one-dimensional sample-rate conversion library\nVersion: 0.1.3\nLibs: -L${libdir} -lsoxr\nCflags: -I${includedir}\n' \
        "$prefix" >"$prefix/lib/pkgconfig/soxr.pc"
fi

# libebur128 (static, from Debian's source package): the engine's loudness meter.
if [[ ! -f $prefix/lib/libebur128.a ]]; then
    if ! compgen -G "$deps/libebur128-*/CMakeLists.txt" >/dev/null; then
        qv_ensure_deb_src libebur128
        (cd "$deps" && apt-get source libebur128)
    fi
    source_dir=$(compgen -G "$deps/libebur128-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$source_dir" -B "$deps/build-ebur128" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_TESTS=OFF
    cmake --build "$deps/build-ebur128" -j"$jobs"
    cmake --install "$deps/build-ebur128"
fi

# nettle (the SHA-256 of mods): static, from Debian's source package, its symmetric part only
# (the public-key part would need GMP), without assembler.
if [[ ! -f $prefix/lib/libnettle.a ]]; then
    if ! compgen -G "$deps/nettle-*/configure" >/dev/null; then
        qv_ensure_deb_src nettle
        (cd "$deps" && apt-get source nettle)
    fi
    source_dir=$(compgen -G "$deps/nettle-*/configure" | head -n1 | xargs dirname)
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
    cmake -S /usr/src/googletest -B "$deps/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF
    cmake --build "$deps/build-gtest" -j"$jobs"
    cmake --install "$deps/build-gtest"
fi
# The LGPL libraries once more as DLLs, in the prefix's dll/ folder: the window's programs link
# these, and the packages ship them beside the programs, where a user can replace them (the
# engine's tests and a build without the window link the static ones above).
dlls=$prefix/dll
for library in sndfile soxr ebur128; do
    [[ -f $dlls/lib/lib$library.dll.a ]] && continue
    case $library in
    sndfile) options=(-DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
        -DBUILD_REGTEST=OFF) ;;
    soxr) options=(-DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
        -DWITH_LSR_BINDINGS=OFF) ;;
    ebur128) options=(-DENABLE_TESTS=OFF) ;;
    esac
    source_dir=$(compgen -G "$deps/lib$library-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$source_dir" -B "$deps/build-$library-dll" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dlls" -DBUILD_SHARED_LIBS=ON \
        "${options[@]}"
    cmake --build "$deps/build-$library-dll" -j"$jobs"
    cmake --install "$deps/build-$library-dll"
done
# The header-only libraries, as Debian has them, but in the prefix: /usr/include itself is no
# place for a cross compiler to look.
if [[ ! -f $prefix/include/CLI/CLI.hpp ]]; then
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
echo "$prefix"
