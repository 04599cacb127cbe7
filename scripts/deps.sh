# Sourced by the scripts in this folder: installs with apt-get what the build needs and is not
# there yet (Debian; run as root, or with sudo at hand).
# One package a line, so that additions merge cleanly.
qv_packages=(
    cmake make g++ clang libclang-rt-dev pkg-config
    libgtest-dev libbenchmark-dev
    libcli11-dev
    qt6-base-dev libgl-dev
    qt6-multimedia-dev
    libsndfile1-dev
    libsoxr-dev
    # loudness and true peak of sounds
    libebur128-dev
    # mods tell entry contents by their SHA-256
    nettle-dev
    nlohmann-json3-dev
    # the power-cut test records qvagg's calls
    strace
    # a folder that ignores case on Linux: an exFAT image mounted by FUSE (tests, as root)
    exfatprogs
    exfat-fuse
    # the sound tests make their inputs and decode the results with sox
    sox
    libsox-fmt-all
    # the independent loudness meter of the sound tests (its ebur128 filter)
    ffmpeg
    # the formatting check of scripts/test-all.sh
    clang-format
    # the package and its checks (scripts/check-package.sh)
    dpkg-dev file desktop-file-utils shared-mime-info man-db librsvg2-bin
    # the Windows build, cross-built and tested under wine (scripts/test-windows.sh)
    g++-mingw-w64-x86-64-posix
    wine
    wine64
    # the window for Windows: its icon, and the installer
    icoutils
    nsis
    # the fonts of the window's tests under wine
    fonts-dejavu-core
    # a locale of a double-byte code page for wine (the mod names' check of scripts/test-windows.sh)
    locales
    lintian
    bash-completion
    # the screenshot of the window (scripts/screenshot.sh) and looks at the real window
    xvfb xdotool imagemagick
    # the peers that bench/speed.sh times beside qvagg (it skips one that is missing)
    zip
    unzip
    p7zip-full
    libarchive-tools
)

qv_install_missing() {
    local missing=()
    local package
    for package in "${qv_packages[@]}"; do
        if ! dpkg -s "$package" >/dev/null 2>&1; then
            missing+=("$package")
        fi
    done
    if [[ ${#missing[@]} -eq 0 ]]; then
        return 0
    fi
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}
