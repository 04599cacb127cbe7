#!/usr/bin/env bash
# Builds the project (installing what is missing on Debian) and starts the editor window with
# the arguments given, in the folder the script was started from (the editor keeps its recent
# files in ViRedUviv.ini there).
set -euo pipefail

here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
qv_install_missing

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd "$here"
exec "$root/build/bin/qvsound" "$@"
