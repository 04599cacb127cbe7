# Sourced by the scripts that fetch Debian source packages: qv_ensure_deb_src PACKAGE makes
# `apt-get source PACKAGE` work. Where no deb-src entry exists yet, it writes one for each deb
# entry of the machine's own apt sources, with the same URIs, suites and components, so the
# sources come from where the machine's packages come from.
qv_deb_src_entries() {
    local file
    # The deb822 files: every stanza of type deb again, as deb-src.
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file && $file != */qv-deb-src.sources ]] || continue
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    print "Types: deb-src"
                    printf "%s", body
                    print ""
                }
                types = ""; enabled = ""; body = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); next }
            /^Enabled:/ { enabled = tolower($2) }
            { body = body $0 "\n" }
            END { flush() }
        ' "$file"
    done
}

qv_deb_src_lines() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file && $file != */qv-deb-src.list ]] || continue
        sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$file"
    done
}

qv_ensure_deb_src() {
    apt-get source --print-uris "$1" >/dev/null 2>&1 && return 0
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    local entries lines
    entries=$(qv_deb_src_entries)
    lines=$(qv_deb_src_lines)
    if [[ -z $entries && -z $lines ]]; then
        echo "No deb entry in the apt sources to take a deb-src entry from" >&2
        return 1
    fi
    [[ -z $entries ]] ||
        printf '%s\n' "$entries" | "${sudo[@]}" tee /etc/apt/sources.list.d/qv-deb-src.sources >/dev/null
    [[ -z $lines ]] ||
        printf '%s\n' "$lines" | "${sudo[@]}" tee /etc/apt/sources.list.d/qv-deb-src.list >/dev/null
    "${sudo[@]}" apt-get update
}
