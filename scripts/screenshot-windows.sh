#!/usr/bin/env bash
# Makes docs/windows-*.png anew: qvsound.exe of the cross-build (build-win/, with the window) on
# the windows platform under wine, in a wine desktop of its own on a virtual X server, driven by
# keys: the demo archive open, its File menu, and the one message of a verify of the archive cut
# short. Each picture is the window with its frame, at its designed size.
# Usage: scripts/screenshot-windows.sh [LINUX_BUILD] [WINDOWS_BUILD]   (defaults: build build-win)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
windows=$(cd "${2:-$root/build-win}" && pwd)
cmake --build "$build" -j6 --target qvsound-demo-archive >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/qvsound-demo-archive" "$work/sounds.agg"
cp "$work/sounds.agg" "$work/damaged.agg"
truncate -s "$(($(stat -c %s "$work/sounds.agg") * 2 / 3))" "$work/damaged.agg"
cat >"$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
root=$1 windows=$2 work=$3 docs=$4
export QV_WINEPREFIX=$windows/wineprefix QV_WINE_TIMEOUT=120
cd "$work"
desktop() { xdotool search --name qvshot | head -1; }
keys() {
    xdotool windowfocus --sync "$(desktop)"
    xdotool key --delay 300 "$@"
}
# The window and what stands over it: the desktop cut to what is not its background.
shot() {
    sleep 2
    import -window "$(desktop)" "$work/desktop.png"
    convert "$work/desktop.png" -bordercolor "$(convert "$work/desktop.png" -format \
        '%[pixel:p{0,0}]' info:)" -border 1 -fuzz 1% -trim +repage "$1"
}
start() {
    "$root/scripts/wine-run.sh" explorer /desktop=qvshot,1000x800 "$windows/bin/qvsound.exe" "$@" &
    app=$!
    for _ in $(seq 50); do
        [[ -n $(desktop) ]] && break
        sleep 0.2
    done
    sleep 4 # the window's first drawing
}
stop() {
    keys ctrl+q
    wait "$app" || true
}
start sounds.agg
shot "$docs/windows-archive.png"
keys alt+f
shot "$docs/windows-file-menu.png"
keys Escape
stop
start damaged.agg
keys Return # the load's own message of the damaged entries
sleep 1
keys alt+c alt+h v # the log cleared first: only the verify's lines
shot "$docs/windows-damaged-verify.png"
keys Return
stop
DRIVE
chmod +x "$work/drive.sh"
xvfb-run -a -n "${QV_SERVER_NUM:-99}" -s "-screen 0 1280x1024x24" \
    "$work/drive.sh" "$root" "$windows" "$work" "$root/docs"
echo "wrote $root/docs/windows-archive.png, $root/docs/windows-file-menu.png and" \
    "$root/docs/windows-damaged-verify.png"
