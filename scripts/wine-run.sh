#!/usr/bin/env bash
# Runs a Windows program of the cross-build under wine, quietly, in the wine prefix of the
# Windows tests (QV_WINEPREFIX, else build-win/wineprefix), which is made on first use. CMake
# runs the tests of the cross-build through it (CMAKE_CROSSCOMPILING_EMULATOR). A run that has
# not ended after QV_WINE_TIMEOUT seconds (60 by default) is killed and fails (status 124), so
# that a hang fails at once instead of stalling the tests.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${QV_WINEPREFIX:-$root/build-win/wineprefix}
export WINEDEBUG=-all
# One run makes the prefix; any other that starts meanwhile waits for it.
if [[ ! -f $WINEPREFIX/.qv-made ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [[ ! -f $WINEPREFIX/.qv-made ]]; then
            mkdir -p "$WINEPREFIX"
            timeout -k 10 300 wine wineboot -i >/dev/null 2>&1 || true
            # Qt's messages and test results to standard error and output, not to the
            # debugger's log (wine passes no QT_ variable on: the prefix's environment holds it).
            timeout -k 10 60 wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ \
                /d 1 /f >/dev/null 2>&1 || true
            # The offscreen platform of the window's tests draws with the fonts Linux's tests
            # have (the windows platform takes the system's own).
            timeout -k 10 60 wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ \
                /d 'Z:\usr\share\fonts\truetype\dejavu' /f >/dev/null 2>&1 || true
            touch "$WINEPREFIX/.qv-made"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec timeout -k 10 "${QV_WINE_TIMEOUT:-60}" wine "$@"
