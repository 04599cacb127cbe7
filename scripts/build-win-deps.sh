#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows, the libraries that the engine, qvagg and their tests link:
# libsndfile (static, from Debian's source package, without external codecs), libsoxr (static,
# from Debian's source package, without OpenMP), libebur128 (static, from Debian's source
# package) and GoogleTest (from /usr/src/googletest). CLI11 and nlohmann-json are headers and come from Debian's
# packages as they are. The result is a prefix, build-win-deps/prefix by default, kept between
# runs: a library that is there already is not built again.
#   scripts/build-win-deps.sh [DEPS_FOLDER]
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
deps=$(realpath -m "${1:-build-win-deps}")
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${QV_JOBS:-$(nproc)}
mkdir -p "$deps" "$prefix"

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

if [[ ! -f $prefix/lib/libsndfile.a ]]; then
    if ! compgen -G "$deps/libsndfile-*/CMakeLists.txt" >/dev/null; then
        # apt-get source needs a deb-src line for the machine's own suite.
        if ! apt-get source --print-uris libsndfile1 >/dev/null 2>&1; then
            suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
            printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
                "$suite" | "${sudo[@]}" tee /etc/apt/sources.list.d/qv-deb-src.sources >/dev/null
            "${sudo[@]}" apt-get update
        fi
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
        # The deb-src line that libsndfile's source needed serves this one too.
        (cd "$deps" && apt-get source libebur128)
    fi
    source_dir=$(compgen -G "$deps/libebur128-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$source_dir" -B "$deps/build-ebur128" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_TESTS=OFF
    cmake --build "$deps/build-ebur128" -j"$jobs"
    cmake --install "$deps/build-ebur128"
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
    cmake -S /usr/src/googletest -B "$deps/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF
    cmake --build "$deps/build-gtest" -j"$jobs"
    cmake --install "$deps/build-gtest"
fi
# The header-only libraries, as Debian has them, but in the prefix: /usr/include itself is no
# place for a cross compiler to look.
if [[ ! -f $prefix/include/CLI/CLI.hpp ]]; then
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
echo "$prefix"
