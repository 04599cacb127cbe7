#!/usr/bin/env bash
# Makes docs/window.png and docs/waveform.png anew: the editor window with a small archive of
# real sounds of several formats open, a few WAV files listed, some lines selected and the
# waveform of one entry in the strip, drawn on a virtual X server.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build; needs xvfb-run from Debian's xvfb)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing: apt-get install xvfb" >&2
    exit 1
fi
cmake --build "$build" -j6 --target qvsound-screenshot qvsound-demo-archive qvagg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/qvsound-demo-archive" "$work/sounds.agg"
mkdir "$work/wavs"
"$build/bin/qvagg" extract "$work/sounds.agg" --to "$work/wavs" 2>/dev/null
rm -f "$work/wavs/"*.txt
# The settings file of the run stays in the work folder.
cd "$work"
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/bin/qvsound-screenshot" "$work/sounds.agg" "$work/wavs" "$root/docs/window.png" \
    "$root/docs/waveform.png"
echo "wrote $root/docs/window.png and $root/docs/waveform.png"
