#!/usr/bin/env bash
# Makes docs/window.png and docs/waveform.png anew: the editor window with a small archive of
# real sounds of several formats open, a few WAV files listed, some lines selected and the
# waveform of one entry in the strip, drawn on a virtual X server. Then, driving the real program
# by keys: the Archive menu, the one message of a damaged verify, the question of a replace by a
# file of another sound format, and the Edit menu after that replace (Undo offered). Last, a replace
# in an archive of 100,000 entries (the status line at the designed size) and the File menu.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build; needs xvfb-run from Debian's xvfb)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing: apt-get install xvfb" >&2
    exit 1
fi
cmake --build "$build" -j6 --target qvsound-screenshot qvsound-demo-archive qvagg qvagg-mkbench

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

# The real program on a virtual X server, driven by keys: the Archive menu open, the one
# message of a verify of a damaged archive (the demo archive cut short), and a replace of
# door.wav (16-bit mono 22050 Hz) by a 16-bit stereo 44100 Hz file of that name.
cp "$work/sounds.agg" "$work/damaged.agg"
truncate -s "$(($(stat -c %s "$work/sounds.agg") * 2 / 3))" "$work/damaged.agg"
mkdir "$work/new"
cp "$work/wavs/wind.wav" "$work/new/door.wav"
# What every driver of the window below takes in, once its build, work and docs are set.
cat >"$work/drive-common.sh" <<'DRIVE'
# The window's own settings (Keep backup, Fast rewrite) stay in the work folder too.
export XDG_CONFIG_HOME=$work/config
window() { xdotool search --name "Quorvane Sound File Editor" | head -1; }
keys() { # to the window: there is no window manager to give it the focus
    xdotool windowfocus --sync "$(window)"
    xdotool key --delay 300 "$@"
}
shot() { # the window and what stands over it, cut from the screen
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$(window)")"
    import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" +repage "$1"
}
DRIVE
cat >"$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
build=$1 work=$2 docs=$3
source "$(dirname "$0")/drive-common.sh"
dismiss() { # the message box that stands over the window
    local main box
    main=$(window)
    for box in $(xdotool search --onlyvisible --class qvsound); do
        if [ "$box" != "$main" ]; then
            xdotool windowfocus --sync "$box" key Return
        fi
    done
}
"$build/bin/qvsound" "$work/sounds.agg" &
app=$!
sleep 3
keys alt+h
shot "$docs/window-archive-menu.png"
kill "$app"; wait "$app" 2>/dev/null || true
"$build/bin/qvsound" "$work/damaged.agg" &
app=$!
sleep 3
dismiss # the load's own message of the damaged entries
sleep 1
keys alt+c alt+h v # the log cleared first: only the verify's lines
shot "$docs/window-damaged-verify.png"
kill "$app"; wait "$app" 2>/dev/null || true
"$build/bin/qvsound" "$work/sounds.agg" "$work/new/door.wav" &
app=$!
sleep 3
keys alt+a alt+r # every WAV file selected, then Replace Files
shot "$docs/window-convert-question.png"
dismiss # Convert, the default
sleep 1
keys alt+i
shot "$docs/window-edit-menu.png"
kill "$app"; wait "$app" 2>/dev/null || true
DRIVE
chmod +x "$work/drive.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/drive.sh" "$build" "$work" "$root/docs"
echo "wrote $root/docs/window-archive-menu.png, $root/docs/window-damaged-verify.png," \
    "$root/docs/window-convert-question.png and $root/docs/window-edit-menu.png"

# Mods, on the real program: Archive > Compare with (the demo archive with one entry changed,
# one added, one renamed and one removed, against the demo archive), then Export changes, and
# on a copy of the demo archive Apply mod and Remove mod; the dialogs answered by typing a path.
cp "$work/sounds.agg" "$work/modded.agg"
cp "$work/sounds.agg" "$work/target.agg"
mkdir -p "$work/modnew" "$work/mod"
cp "$work/wavs/wind.wav" "$work/modnew/door.wav"
cp "$work/wavs/click.wav" "$work/modnew/bell.wav"
"$build/bin/qvagg" -q --no-backup replace "$work/modded.agg" "$work/modnew/door.wav"
"$build/bin/qvagg" -q --no-backup add "$work/modded.agg" "$work/modnew/bell.wav"
"$build/bin/qvagg" -q --no-backup rename "$work/modded.agg" coin.wav coin2.wav
"$build/bin/qvagg" -q --no-backup remove "$work/modded.agg" steps.wav
cat >"$work/drive-mods.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
build=$1 work=$2 docs=$3
source "$(dirname "$0")/drive-common.sh"
answer() { # types a path into the dialog that stands over the window
    sleep 1.5
    local main box
    main=$(window)
    for box in $(xdotool search --onlyvisible --class qvsound); do
        if [ "$box" != "$main" ]; then
            xdotool windowfocus --sync "$box"
            xdotool key ctrl+a
            xdotool type --delay 20 "$1"
            xdotool key Return
        fi
    done
}
"$build/bin/qvsound" "$work/modded.agg" &
app=$!
sleep 3
keys alt+h c
answer "$work/sounds.agg"
shot "$docs/window-compare.png"
keys alt+h x
answer "$work/mod"
sleep 2
kill "$app"; wait "$app" 2>/dev/null || true
"$build/bin/qvsound" "$work/target.agg" &
app=$!
sleep 3
keys alt+h a
answer "$work/mod"
shot "$docs/window-apply-mod.png"
keys alt+h m
answer "$work/mod"
shot "$docs/window-remove-mod.png"
kill "$app"; wait "$app" 2>/dev/null || true
DRIVE
chmod +x "$work/drive-mods.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/drive-mods.sh" "$build" "$work" "$root/docs"
cmp "$work/target.agg" "$work/sounds.agg" # Remove mod gave the archive back
echo "wrote $root/docs/window-compare.png, $root/docs/window-apply-mod.png and" \
    "$root/docs/window-remove-mod.png"

# At the designed size after a replace of 50 files in an archive of 100,000 entries, every line
# of both lists selected: the status line shows its counts whole. Then the File menu.
mkdir -p "$work/large/w"
"$build/bin/qvagg-mkbench" archive "$work/large/big.agg" 100000 20000000 e
"$build/bin/qvagg-mkbench" wavs "$work/large/w" 50 200 e
cat >"$work/drive-large.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
build=$1 work=$2 docs=$3
source "$(dirname "$0")/drive-common.sh"
cd "$work"
"$build/bin/qvsound" "$work/big.agg" "$work"/w/*.wav &
app=$!
sleep 6
keys alt+s alt+a alt+r
# The replace writes 100,000 entries anew; its backup stands once the new archive does.
for _ in $(seq 1 120); do
    sleep 1
    [ -f "$work/big.agg.bak" ] && break
done
sleep 3
shot "$docs/window-large-replace.png"
keys alt+f
shot "$docs/window-file-menu.png"
kill "$app"; wait "$app" 2>/dev/null || true
DRIVE
chmod +x "$work/drive-large.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/drive-large.sh" "$build" "$work/large" "$root/docs"
echo "wrote $root/docs/window-large-replace.png and $root/docs/window-file-menu.png"
