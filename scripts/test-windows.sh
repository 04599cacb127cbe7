#!/usr/bin/env bash
# The Windows build, cross-built with mingw-w64 and tested under wine: installs what it needs,
# cross-builds the libraries and Qt once (kept in the user's cache folder) and then qvagg.exe,
# qvsound.exe and their tests (build-win/), runs those tests under wine (the window's on the
# offscreen platform), and compares qvagg.exe with the Linux build of qvagg (LINUX_BUILD, build/
# by default, which must be built) on the same archives: the same exit status, output and
# messages (CR LF aside where the text is the console's) and the same bytes in every file
# afterwards. Then the cases where Windows must differ, the real window on the windows platform
# under Xvfb, and the zip and the installer, installed and removed again under wine. Exits
# non-zero on any failure.
#   scripts/test-windows.sh [LINUX_BUILD]
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/deps.sh
qv_install_missing

linux_build=$(realpath "${1:-build}")
jobs=${QV_JOBS:-$(nproc)}
step() { printf '\n=== %s\n' "$*"; }

step "Libraries for Windows (in the user's cache folder)"
deps=$(scripts/build-win-deps.sh | tail -n1)

step "Qt for Windows (in the user's cache folder; its first build takes a while)"
qt=$(scripts/build-win-qt.sh | tail -n1)

step "Cross-build (build-win/), warnings as errors"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQV_WIN_DEPS="$deps" -DGTest_DIR="$deps/lib/cmake/GTest" -DQV_WIN_QT="$qt" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
export QV_WINEPREFIX=$root/build-win/wineprefix
scripts/wine-run.sh cmd /c exit 0 # makes the wine prefix before anything runs in it
# One wine server for every run (a run that starts while the server of the one before shuts
# down would fail), and wine's own services started before the tests, without their output:
# they would hold the output of the test that started them open to the end.
WINEPREFIX=$QV_WINEPREFIX timeout 60 wineserver -w
WINEPREFIX=$QV_WINEPREFIX wineserver -p
scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
trap 'WINEPREFIX=$QV_WINEPREFIX wineserver -k || true' EXIT
cmake --build build-win -j"$jobs"

step "Engine, workflow and window tests under wine (build-win/)"
# The same for wine's desktop: the first window test would start it and lend it its standard
# error, which then stays open as long as any other test uses the desktop (ctest waits for it
# to its timeout, long after the test has ended). Held by a run of its own through the tests.
WINEPREFIX=$QV_WINEPREFIX WINEDEBUG=-all wine explorer /desktop </dev/null >/dev/null 2>&1 &
desktop=$!
desktop_up() {
    local process
    for process in $(pgrep -f 'explorer.exe /desktop$'); do
        grep -qxF "WINEPREFIX=$QV_WINEPREFIX" \
            < <(tr '\0' '\n' <"/proc/$process/environ" 2>/dev/null) && return 0
    done
    return 1
}
for _ in $(seq 300); do
    desktop_up && break
    sleep 0.1
done
# The longest window test program takes about a minute under wine on 2 busy cores.
QV_WINE_TIMEOUT=110 ctest --test-dir build-win --output-on-failure -j"$jobs" --timeout 120
kill "$desktop"
wait "$desktop" || true

step "qvagg.exe under wine against the Linux qvagg"
cmake --build "$linux_build" -j"$jobs" --target qvagg qvagg-comparison-inputs \
    qvsound-demo-archive >/dev/null
work=$root/build-win/comparison
rm -rf "$work"
mkdir -p "$work"
"$linux_build/bin/qvagg-comparison-inputs" "$work/inputs"
linux_qvagg=$linux_build/bin/qvagg
windows_qvagg=$root/build-win/bin/qvagg.exe
failures=0

# Runs the commands of one case, each a line of words, in a fresh copy of the inputs under
# the folder of the build's name; everything they print and their exit statuses go to
# case.out and case.err there.
run_case() {
    local build=$1 name=$2 commands=$3
    local folder=$work/$build/$name
    rm -rf "$folder"
    mkdir -p "$work/$build"
    cp -a "$work/inputs" "$folder"
    local line
    while IFS= read -r line; do
        [[ -n $line ]] || continue
        local words
        read -r -a words <<<"$line"
        local status=0
        if [[ $build == linux ]]; then
            (cd "$folder" && TZ=UTC "$linux_qvagg" "${words[@]}") \
                >>"$folder.out" 2>>"$folder.err" || status=$?
        else
            (cd "$folder" && TZ=UTC "$root/scripts/wine-run.sh" "$windows_qvagg" "${words[@]}") \
                >>"$folder.out" 2>>"$folder.err" || status=$?
        fi
        echo "exit $status" >>"$folder.out"
    done <<<"$commands"
}

# The console's text of Windows with LF line ends; output for programs (-0, --json) is bytes
# and stays as it is.
console_text() {
    sed 's/\r$//' "$1"
}

# One case: the same commands for both builds, then their outputs, messages and files compared.
# A third word: raw, output compared as bytes (CR LF too); converted, sounds converted by
# resampling, whose samples may differ by rounding between the builds: the files are compared
# by name and size only.
same() {
    local name=$1 commands=$2 raw=${3:-}
    run_case linux "$name" "$commands"
    run_case windows "$name" "$commands"
    local ok=1
    local l=$work/linux/$name w=$work/windows/$name
    if [[ $raw == raw ]]; then
        cmp -s "$l.out" "$w.out" || ok=0
    else
        diff -u "$l.out" <(console_text "$w.out") >"$work/$name.diff" || ok=0
    fi
    diff -u "$l.err" <(console_text "$w.err") >>"$work/$name.diff" || ok=0
    # The entries that add and create make bear the clock's time: that alone may differ.
    local archive
    for archive in "$l"/*.agg "$w"/*.agg "$l"/*.bak "$w"/*.bak; do
        [[ -f $archive ]] || continue
        "$linux_build/bin/qvagg-comparison-inputs" untimed "$archive" 2>/dev/null || true
    done
    if [[ $raw == converted ]]; then
        diff <(cd "$l" && find . -type f -printf '%p %s\n' | LC_ALL=C sort) \
            <(cd "$w" && find . -type f -printf '%p %s\n' | LC_ALL=C sort) \
            >>"$work/$name.diff" 2>&1 || ok=0
    else
        diff -r "$l" "$w" >>"$work/$name.diff" 2>&1 || ok=0
    fi
    if [[ $ok -eq 1 ]]; then
        echo "same: $name"
    else
        echo "DIFFERENT: $name"
        cat "$work/$name.diff"
        failures=$((failures + 1))
    fi
}

# A case where Windows must differ: qvagg.exe's messages hold the expected lines (in this
# order) and its files are those named.
windows_only() {
    local name=$1 commands=$2 expected=$3 files=$4
    run_case windows "$name" "$commands"
    local w=$work/windows/$name
    local got
    got=$(console_text "$w.err")
    local present
    present=$(cd "$w" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
    if [[ $got == "$expected" && $present == "$files" ]]; then
        echo "as on Windows: $name"
    else
        echo "WRONG: $name"
        printf 'messages:\n%s\nwanted:\n%s\nfiles: %s\nwanted: %s\n' "$got" "$expected" \
            "$present" "$files"
        failures=$((failures + 1))
    fi
}

same list "list base.agg"
same list-null "list base.agg -0" raw
same list-long "list base.agg --long"
same list-json "list base.agg --json" raw
same verify "verify base.agg"
same extract-all "extract base.agg --to ."
same extract-named "extract base.agg --to out music.wav uni.wav nothere.wav"
for road in "" "--work-folder "; do
    tag=${road:+-work-folder}
    tag=${tag% }
    same "repack$tag" "${road}repack base.agg
list base.agg --long"
    same "replace$tag" "${road}replace base.agg wavs/click.wav wavs/music.wav wavs/uni.wav
list base.agg --long"
    same "replace-strict$tag" "${road}replace base.agg --strict wavs/click.wav"
    same "replace-convert$tag" "${road}replace base.agg --convert wavs/click.wav
list base.agg --long" converted
    same "add-format$tag" "${road}add base.agg --format 22050:16:1 wavs/new.wav
add base.agg --format-like door.wav wavs/Apple.wav
list base.agg" converted
    same "add$tag" "${road}add base.agg wavs/new.wav wavs/Apple.wav wavs/music.wav
list base.agg"
    same "remove$tag" "${road}remove base.agg door.wav readme.txt nothere.wav
list base.agg"
    same "rename$tag" "${road}rename base.agg door.wav gate.wav
rename base.agg wind.wav click.wav
list base.agg"
    same "create$tag" "${road}create new.agg wavs/new.wav wavs/Apple.wav
create like.agg --like base.agg wavs/click.wav
create base.agg wavs/new.wav
create base.agg --force wavs/new.wav
list new.agg"
    same "undo$tag" "${road}remove base.agg door.wav
undo base.agg
list base.agg
undo base.agg
list base.agg"
done
same dry-run "replace base.agg --dry-run wavs/click.wav wavs/music.wav
add base.agg --dry-run wavs/new.wav wavs/music.wav
remove base.agg --dry-run door.wav nothere.wav
rename base.agg --dry-run door.wav gate.wav
create other.agg --dry-run wavs/new.wav"
same errors "list missing.agg
extract wavs --to .
repack wavs/new.wav
frobnicate base.agg"

# A folder that ignores case (every folder of Windows): two entries that land on one file are
# refused, the others extracted.
windows_only case-collision "extract case.agg --to ." "qvagg: Duplicate entry Beta.wav
Creating alpha.wav
Done
qvagg: Duplicate entry beta.wav" \
    "alpha.wav base.agg case.agg names.agg wavs/Apple.wav wavs/click.wav wavs/music.wav wavs/new.wav wavs/uni.wav wavs/été.wav "
# Names that Windows would not keep as they are: device names, trailing dots and spaces.
windows_only system-names "extract names.agg --to ." "qvagg: Unsafe entry name nul.wav
qvagg: Unsafe entry name CON
qvagg: Unsafe entry name trail.wav.
qvagg: Unsafe entry name space.wav 
qvagg: Unable to create nul.wav
qvagg: Unable to create CON
qvagg: Unable to create trail.wav.
qvagg: Unable to create space.wav 
Creating plain.wav
Done" \
    "base.agg case.agg names.agg plain.wav wavs/Apple.wav wavs/click.wav wavs/music.wav wavs/new.wav wavs/uni.wav wavs/été.wav "

# A device name is the device in every folder: never read as an archive, nor written into
# (the device stands there, so the target is something that is no folder).
windows_only device-names "list nul.agg
extract base.agg --to CON" "qvagg: Not a regular file nul.agg
qvagg: Cannot open CON: Not a directory" \
    "base.agg case.agg names.agg wavs/Apple.wav wavs/click.wav wavs/music.wav wavs/new.wav wavs/uni.wav wavs/été.wav "

# The name order of the user's locale: an accented letter sorts with its letter (the Linux
# build's order is its own locale's, byte order in C).
windows_only name-order "create order.agg wavs/new.wav wavs/été.wav wavs/Apple.wav
list order.agg" "Writing agg headers
Done
Adding Apple.wav
Done
Adding été.wav
Done
Adding new.wav
Done" \
    "base.agg case.agg names.agg order.agg wavs/Apple.wav wavs/click.wav wavs/music.wav wavs/new.wav wavs/uni.wav wavs/été.wav "

# Another program holds the archive open, without leave to delete or rename it: the rename of
# the new archive over it is refused before anything is written, and the archive stays as it
# was, with nothing beside it.
held=$work/windows/held
rm -rf "$held"
cp -a "$work/inputs" "$held"
(cd "$held" && "$root/scripts/wine-run.sh" "$root/build-win/bin/qvhold.exe" base.agg ../held.ready \
    ../held.stop) &
holder=$!
for _ in $(seq 300); do
    [[ -f $work/windows/held.ready ]] && break
    sleep 0.1
done
status=0
(cd "$held" && "$root/scripts/wine-run.sh" "$windows_qvagg" rename base.agg door.wav gate.wav) \
    >"$held.out" 2>"$held.err" || status=$?
touch "$work/windows/held.stop"
wait "$holder"
if [[ $status -eq 1 ]] && console_text "$held.err" | grep -q '^qvagg: Cannot create base.agg'  &&
    cmp -s "$held/base.agg" "$work/inputs/base.agg" &&
    [[ -z $(cd "$held" && find . -name '*.qv*' -o -name '*.bak') ]]; then
    echo "refused cleanly: rename over an archive held open"
else
    echo "WRONG: rename over an archive held open (exit $status)"
    cat "$held.err"
    ls -la "$held"
    failures=$((failures + 1))
fi

# The cases where qvagg.exe once went wrong, each on a fresh copy of inputs of their own
# (qvagg-comparison-inputs windows). Wine's ANSI code page follows LANG: C.UTF-8 gives 1252,
# which holds é but not ж, and file names in UTF-8 on the Linux side.
faults=$work/faults
mkdir -p "$faults"
"$linux_build/bin/qvagg-comparison-inputs" windows "$faults/inputs"

# A fresh copy of the inputs for the case named; prints its folder.
fault_folder() {
    local folder=$faults/$1
    rm -rf "$folder" "$folder.out" "$folder.err"
    cp -a "$faults/inputs" "$folder"
    echo "$folder"
}

# Runs qvagg.exe in the folder with the words after it: its output goes to FOLDER.raw as it
# came, and with the console's CR LF as LF to FOLDER.out, its messages to FOLDER.err.
win_qvagg() {
    local folder=$1
    shift
    local status=0
    (cd "$folder" && LANG=C.UTF-8 TZ=UTC "$root/scripts/wine-run.sh" "$windows_qvagg" "$@") \
        >"$folder.raw" 2>"$folder.err.raw" || status=$?
    console_text "$folder.raw" >>"$folder.out"
    console_text "$folder.err.raw" >>"$folder.err"
    return $status
}

# Nothing that a command leaves only when it breaks off: no lock, work folder or temporary.
nothing_left() {
    [[ -z $(cd "$1" && find . -name '*.qvlock' -o -name QVtmp -o -name '*.qvnew-*' -o \
        -name '*.qvold-*') ]]
}

# The verdict of a case: ok is 1 when every check held.
verdict() {
    local name=$1 ok=$2
    if [[ $ok -eq 1 ]]; then
        echo "as on Windows: $name"
    else
        echo "WRONG: $name"
        cat "$faults/$name.err"
        ls -laR "$faults/$name" | head -40 || true
        failures=$((failures + 1))
    fi
}

# An entry named in the ANSI code page (caf\xE9.wav) is café.wav on Windows: extracted, repacked
# through the work folder byte for byte, and an added été.wav is stored as \xE9t\xE9.wav; a name
# the code page cannot hold is refused.
f=$(fault_folder ansi-names)
ok=1
win_qvagg "$f" extract ansi.agg --to . || ok=0
"$linux_qvagg" extract "$f/ansi.agg" -O "$(printf 'caf\xe9.wav')" | cmp -s - "$f/café.wav" || ok=0
win_qvagg "$f" --work-folder repack ansi.agg || ok=0
cmp -s "$f/ansi.agg" "$faults/inputs/ansi.agg" || ok=0
win_qvagg "$f" add ansi.agg wavs/été.wav wavs/жук.wav && ok=0
grep -qx 'qvagg: Unsafe entry name жук.wav' "$f.err" || ok=0
"$linux_qvagg" list "$f/ansi.agg" | cmp -s - <(printf 'caf\xe9.wav\n\xe9t\xe9.wav\nplain.wav\n') ||
    ok=0
nothing_left "$f" || ok=0
verdict ansi-names $ok

# A list of names that qvagg.exe wrote (CR LF lines) names the entries for -T.
f=$(fault_folder crlf-list)
ok=1
win_qvagg "$f" list ansi.agg || ok=0
cp "$f.raw" "$f/names.txt"
grep -q $'\r$' "$f/names.txt" || ok=0
win_qvagg "$f" remove -T names.txt ansi.agg || ok=0
win_qvagg "$f" list ansi.agg || ok=0
[[ ! -s $f.raw ]] || ok=0
verdict crlf-list $ok

# An undo while another program holds the archive open, without leave to delete or rename it:
# refused with the message of a rewrite, every try, with nothing left beside it; once let go, it
# goes through.
f=$(fault_folder held-undo)
ok=1
win_qvagg "$f" -q remove ansi.agg plain.wav || ok=0
cp "$f/ansi.agg" "$faults/held-undo.before"
rm -f "$faults/held-undo.ready" "$faults/held-undo.stop"
(cd "$f" && "$root/scripts/wine-run.sh" "$root/build-win/bin/qvhold.exe" ansi.agg \
    ../held-undo.ready ../held-undo.stop) &
holder=$!
for _ in $(seq 300); do
    [[ -f $faults/held-undo.ready ]] && break
    sleep 0.1
done
win_qvagg "$f" undo ansi.agg && ok=0
win_qvagg "$f" undo ansi.agg && ok=0
touch "$faults/held-undo.stop"
wait "$holder"
[[ $(grep -cx 'qvagg: Cannot create ansi.agg' "$f.err") -eq 2 ]] || ok=0
grep -q 'Cannot write' "$f.err" && ok=0
cmp -s "$f/ansi.agg" "$faults/held-undo.before" || ok=0
nothing_left "$f" || ok=0
win_qvagg "$f" undo ansi.agg || ok=0
cmp -s "$f/ansi.agg" "$faults/inputs/ansi.agg" || ok=0
verdict held-undo $ok

# Time stamps before 1970 (signed, as the format has them) are dates on both systems.
f=$(fault_folder negative-times)
ok=1
for listing in --long --json; do
    win_qvagg "$f" list "$listing" stamps.agg || ok=0
    TZ=UTC "$linux_qvagg" list "$listing" "$f/stamps.agg" | cmp -s - <(console_text "$f.raw") ||
        ok=0
done
grep -q '1969-12-31 23:59:59' "$f.out" || ok=0
verdict negative-times $ok

# An archive whose path is longer than MAX_PATH, through the work folder: done, and the folder
# gone.
f=$(fault_folder long-path)
ok=1
deep=$(printf 'd%.0s' $(seq 120))/$(printf 'e%.0s' $(seq 120))
mkdir -p "$f/$deep"
cp "$faults/inputs/ansi.agg" "$f/$deep/"
win_qvagg "$f" --work-folder repack "$deep/ansi.agg" || ok=0
cmp -s "$f/$deep/ansi.agg" "$faults/inputs/ansi.agg" || ok=0
win_qvagg "$f" --work-folder add "$deep/ansi.agg" wavs/été.wav || ok=0
[[ $("$linux_qvagg" list "$f/$deep/ansi.agg" | wc -l) -eq 3 ]] || ok=0
nothing_left "$f" || ok=0
verdict long-path $ok

# Characters that Windows forbids in file names: such entries are unsafe names, never files,
# and no entry is renamed to one.
f=$(fault_folder forbidden-names)
ok=1
win_qvagg "$f" extract forbidden.agg --to . && ok=0
while IFS= read -r -d '' name; do
    grep -qxF "qvagg: Unsafe entry name $name" "$f.err" || ok=0
done < <(printf '%s\0' 'a<b.wav' 'a>b.wav' 'a:b.wav' 'a"b.wav' 'a|b.wav' 'a?b.wav' 'a*b.wav' \
    $'a\001b.wav' $'a\tb.wav')
[[ -f $f/ok.wav && -z $(cd "$f" && find . -maxdepth 1 -name 'a*b.wav') ]] || ok=0
win_qvagg "$f" rename ansi.agg plain.wav 'pl?in.wav' && ok=0
grep -qx 'qvagg: Unsafe entry name pl?in.wav' "$f.err" || ok=0
cmp -s "$f/ansi.agg" "$faults/inputs/ansi.agg" || ok=0
verdict forbidden-names $ok

# A reader that closes the pipe early (`| head`) ends qvagg.exe quietly, as SIGPIPE does on Linux.
f=$(fault_folder closed-pipe)
ok=1
for listing in --long --json -0; do
    (cd "$f" && LANG=C.UTF-8 "$root/scripts/wine-run.sh" "$windows_qvagg" list "$listing" big.agg \
        2>>"$f.err" | head -c 100 >/dev/null) || true
done
[[ ! -s $f.err ]] || ok=0
nothing_left "$f" || ok=0
verdict closed-pipe $ok

# Mods and JSON name the stored bytes on both systems: a mod of an archive whose caf\xE9.wav
# changed is the same mod.txt from either qvagg; Linux's mod, its files named as Windows names
# them, gives the archive Linux's apply gives; list --json has the same name_bytes. Under a
# code page that cannot hold the name (932) the mod is refused, naming its line, and no mod is
# made of the entry.
f=$(fault_folder mod-names)
ok=1
cafe=$(printf 'caf\xe9.wav')
cp "$f/ansi.agg" "$f/new.agg"
mkdir -p "$f/changed"
cp "$f/wavs/été.wav" "$f/changed/$cafe"
"$linux_qvagg" -q replace "$f/new.agg" "$f/changed/$cafe" || ok=0
"$linux_qvagg" -q diff --export "$f/linux-mod" --with-base "$f/ansi.agg" "$f/new.agg" >/dev/null ||
    ok=0
win_qvagg "$f" -q diff --export windows-mod --with-base ansi.agg new.agg || ok=0
cmp -s "$f/windows-mod/mod.txt" "$f/linux-mod/mod.txt" || ok=0
grep -q '^change caf\\xe9\.wav ' "$f/linux-mod/mod.txt" || ok=0
mkdir -p "$f/moved/base"
cp "$f/linux-mod/mod.txt" "$f/moved/"
cp "$f/linux-mod/$cafe" "$f/moved/café.wav"
cp "$f/linux-mod/base/$cafe" "$f/moved/base/café.wav"
cp "$f/ansi.agg" "$f/linux.agg"
"$linux_qvagg" -q apply "$f/linux.agg" "$f/linux-mod" || ok=0
win_qvagg "$f" -q apply ansi.agg moved || ok=0
cmp -s "$f/ansi.agg" "$f/linux.agg" || ok=0
win_qvagg "$f" -q apply --reverse ansi.agg moved || ok=0
cmp -s "$f/ansi.agg" "$faults/inputs/ansi.agg" || ok=0
win_qvagg "$f" list --json new.agg || ok=0
name_bytes() { grep -ao '"name_bytes":\[[0-9,]*\]'; }
[[ $(console_text "$f.raw" | name_bytes) == "$("$linux_qvagg" list --json "$f/new.agg" | name_bytes)" ]] || ok=0
grep -aq '"name_bytes":\[99,97,102,233,46,119,97,118\]' "$f.raw" || ok=0
mkdir -p "$faults/locale"
localedef -i ja_JP -f UTF-8 "$faults/locale/ja_JP.UTF-8" || ok=0
cp "$f/ansi.agg" "$faults/mod-names.before"
in_932() { (cd "$f" && LOCPATH=$faults/locale LANG=ja_JP.UTF-8 "$root/scripts/wine-run.sh" "$@"); }
in_932 "$windows_qvagg" apply ansi.agg moved 2>"$f.err.raw" && ok=0
console_text "$f.err.raw" >>"$f.err"
grep -qxF 'qvagg: Bad mod manifest moved\mod.txt: line 2: no name of this system'"'"'s code page: caf\xe9.wav' \
    "$f.err" || ok=0
in_932 "$windows_qvagg" -q diff --export in-932 ansi.agg new.agg >/dev/null 2>&1 && ok=0
[[ ! -e $f/in-932 ]] || ok=0
cmp -s "$f/ansi.agg" "$faults/mod-names.before" || ok=0
nothing_left "$f" || ok=0
verdict mod-names $ok

if [[ $failures -ne 0 ]]; then
    echo "$failures comparison(s) failed"
    exit 1
fi

# The real window, on the windows platform under Xvfb, in a wine desktop of its own: started
# on an archive in the folder current at its start, it extracts every entry (Select All,
# Extract Files) byte for byte as the Linux qvagg does, and at Exit writes the settings file
# there, naming the archive.
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
step "qvsound.exe on the windows platform under Xvfb"
window=$root/build-win/window
rm -rf "$window"
mkdir -p "$window/run" "$window/linux"
"$linux_build/bin/qvsound-demo-archive" "$window/run/sounds.agg"
"$linux_qvagg" extract "$window/run/sounds.agg" --to "$window/linux" 2>/dev/null
cat >"$window/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
# In the X server of xvfb-run: starts the window, gives it keys until its extraction matches,
# then ends it through File > Exit.
set -uo pipefail
root=$1 window=$2
cd "$window/run"
QV_WINE_TIMEOUT=180 "$root/scripts/wine-run.sh" explorer /desktop=qvcheck,1000x800 \
    "$root/build-win/bin/qvsound.exe" sounds.agg &
app=$!
extracted() {
    local file
    for file in "$window/linux"/*; do
        cmp -s "$file" "$window/run/${file##*/}" || return 1
    done
}
for _ in $(seq 30); do
    desktop=$(xdotool search --name qvcheck 2>/dev/null | head -1)
    if [[ -n $desktop ]]; then
        xdotool windowfocus --sync "$desktop" key --delay 200 alt+s alt+e
    fi
    sleep 2
    extracted && break
done
extracted || { echo "the window's extraction differs from Linux's"; kill "$app"; exit 1; }
xdotool windowfocus --sync "$desktop" key ctrl+q
wait "$app"
DRIVE
chmod +x "$window/drive.sh"
if xvfb-run -a -n "${QV_SERVER_NUM:-99}" -s "-screen 0 1024x768x24" "$window/drive.sh" "$root" "$window"; then
    settings=$(tr -d '\r' <"$window/run/ViRedUviv.ini" 2>/dev/null || true)
    expected=Z:$(tr / '\\' <<<"$window/run/sounds.agg")
    if [[ $settings == "$expected" ]]; then
        echo "extracted as on Linux, and recorded in ViRedUviv.ini of the start folder"
    else
        echo "WRONG: the settings file of the start folder holds '$settings', not '$expected'"
        failures=$((failures + 1))
    fi
else
    echo "WRONG: the real window did not extract as on Linux"
    failures=$((failures + 1))
fi

# The packages: the portable zip and the installer, which installs silently into Program Files
# with its Start-menu entry and the .agg file type, runs from there, and uninstalls silently
# leaving nothing behind.
step "The zip and the installer (build-win/)"
mapfile -t packages < <(scripts/package-windows.sh build-win)
printf '%s\n' "${packages[@]}"
setup=${packages[1]}
stage=$(find build-win/package -mindepth 1 -maxdepth 1 -type d)
programs="$QV_WINEPREFIX/drive_c/Program Files/Quorvane Sound File Editor"
menu="$QV_WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
registry() { # the default value of a key, or nothing
    WINEPREFIX=$QV_WINEPREFIX WINEDEBUG=-all wine reg query "$1" /ve 2>/dev/null |
        sed -n 's/^ *(Default) *REG_SZ *//p' | tr -d '\r'
}
install_failures=()
scripts/wine-run.sh "$setup" /S || install_failures+=("the installer failed")
if ! diff <(cd "$stage" && find . | LC_ALL=C sort) \
    <(cd "$programs" 2>/dev/null && find . ! -name Uninstall.exe | LC_ALL=C sort) >/dev/null; then
    install_failures+=("the installed files are not the package's")
fi
[[ -f $programs/Uninstall.exe ]] || install_failures+=("no uninstaller")
[[ -f "$menu/Quorvane Sound File Editor.lnk" ]] || install_failures+=("no Start-menu entry")
[[ $(registry 'HKCR\.agg') == Quorvane.AggArchive ]] || install_failures+=("no .agg file type")
[[ $(registry 'HKCR\Quorvane.AggArchive\shell\open\command') == \
    '"C:\Program Files\Quorvane Sound File Editor\qvsound.exe" "%1"' ]] ||
    install_failures+=("archives do not open in qvsound.exe")
[[ $(registry 'HKCR\Quorvane.AggArchive\DefaultIcon') == *'qvsound.exe,0' ]] ||
    install_failures+=("archives do not have the editor's icon")
installed='C:\Program Files\Quorvane Sound File Editor'
[[ $(scripts/wine-run.sh "$installed\qvsound.exe" --version | tr -d '\r') == "qvsound $version" ]] ||
    install_failures+=("the installed qvsound.exe --version")
cmp -s <(cd "$work/inputs" && "$linux_qvagg" list base.agg) \
    <(cd "$work/inputs" && "$root/scripts/wine-run.sh" "$installed\qvagg.exe" list base.agg |
        tr -d '\r') ||
    install_failures+=("the installed qvagg.exe lists otherwise than Linux's")
# The uninstaller runs from a copy of itself in the temporary folder: its end is the folder's.
scripts/wine-run.sh "$programs/Uninstall.exe" /S || install_failures+=("the uninstaller failed")
for _ in $(seq 100); do
    [[ -e $programs ]] || break
    sleep 0.2
done
[[ ! -e $programs ]] || install_failures+=("the uninstall left $(cd "$programs" && find . | wc -l) files")
[[ ! -e "$menu/Quorvane Sound File Editor.lnk" ]] || install_failures+=("the Start-menu entry stays")
[[ -z $(registry 'HKCR\.agg') && -z $(registry 'HKCR\Quorvane.AggArchive') ]] ||
    install_failures+=("the file type stays in the registry")
if [[ ${#install_failures[@]} -eq 0 ]]; then
    echo "installed, ran and uninstalled cleanly"
else
    printf 'WRONG: %s\n' "${install_failures[@]}"
    failures=$((failures + ${#install_failures[@]}))
fi
if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) of the window and the packages failed"
    exit 1
fi

step "Windows build passed"
