#!/usr/bin/env bash
# Builds the project (installing what is missing on Debian) and starts the editor window with
# the arguments given. Until the window is built, the main program is the command-line tool
# qvagg, which is started instead.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deps.sh
qv_install_missing

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [[ -x build/bin/qvsound ]]; then
    exec build/bin/qvsound "$@"
fi
echo "The editor window is not built yet; running qvagg." >&2
exec build/bin/qvagg "$@"
