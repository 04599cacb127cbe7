#!/usr/bin/env bash
# Builds the project (installing what is missing on Debian) and starts the editor window with
# the arguments given, in the folder the script was started from (the editor keeps its recent
# files in ViRedUviv.ini there). Without a display (no DISPLAY, WAYLAND_DISPLAY or
# QT_QPA_PLATFORM) it runs under xvfb-run (Debian's xvfb, which scripts/deps.sh installs).
set -euo pipefail

here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
headless=0
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    headless=1
fi
source scripts/deps.sh
qv_install_missing

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd "$here"
if ((headless)); then
    exec xvfb-run -a "$root/build/bin/qvsound" "$@"
fi
exec "$root/build/bin/qvsound" "$@"
