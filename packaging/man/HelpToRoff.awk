# Turns a help text of qvagg into man page markup.
#   "Heading:" lines             -> a subsection (heading=SS) or a bold line (heading=B)
#   "  term   description" lines -> a tagged paragraph; deeper-indented lines go on with it
#   "Usage: ..." lines           -> left out (usage=skip) or a paragraph of its own, with the
#                                   deeper-indented lines right after it (further synopses)
#   the section whose heading is omit (without its colon) -> left out
#   any other line               -> running text; a blank line ends a paragraph
# In terms, option names and words in lower case are bold, value names in upper case italic.

function escaped(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    return text
}

# Text that may start an output line: a leading dot or quote would read as a request.
function safe(text) {
    return (text ~ /^[.']/) ? "\\&" text : text
}

function term(text,    out, token) {
    out = ""
    while (match(text, /-+[A-Za-z0-9][A-Za-z0-9_-]*|-+|[A-Za-z][A-Za-z0-9_.-]*[A-Za-z0-9_]|[A-Za-z]/)) {
        out = out escaped(substr(text, 1, RSTART - 1))
        token = substr(text, RSTART, RLENGTH)
        if (token ~ /^[A-Z][A-Z0-9_]+$/) {
            out = out "\\fI" escaped(token) "\\fR"
        } else {
            out = out "\\fB" escaped(token) "\\fR"
        }
        text = substr(text, RSTART + RLENGTH)
    }
    return out escaped(text)
}

function trimmed(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

BEGIN {
    inItem = 0
    inText = 0
    inUsage = 0
    omitting = 0
}

/^[ \t]*$/ {
    inItem = 0
    inText = 0
    inUsage = 0
    next
}

/^Usage:/ {
    inItem = 0
    inText = 0
    inUsage = 1
    if (usage != "skip") {
        print ".PP"
        print "Usage: " term(trimmed(substr($0, 7)))
    }
    next
}

inUsage && /^       / {
    if (usage != "skip") {
        print ".br"
        print "       " term(trimmed($0))
    }
    next
}

/^[A-Z][A-Za-z ]*:$/ {
    omitting = (omit != "" && $0 == omit ":")
}

omitting {
    next
}

/^[A-Z][A-Za-z ]*:$/ {
    inItem = 0
    inText = 0
    if (heading == "B") {
        print ".PP"
        print "\\fB" escaped(substr($0, 1, length($0) - 1)) "\\fR"
    } else {
        print ".SS " escaped(substr($0, 1, length($0) - 1))
    }
    next
}

/^ [ ]?[ ]?[ ]?[^ ]/ {
    line = trimmed($0)
    print ".TP"
    if (match(line, /  +/)) {
        description = substr(line, RSTART + RLENGTH)
        print term(substr(line, 1, RSTART - 1))
        print safe(escaped(description))
    } else {
        print term(line)
    }
    inItem = 1
    inText = 0
    next
}

{
    line = trimmed($0)
    if (!inItem && !inText) {
        print ".PP"
        inText = 1
    }
    print safe(escaped(line))
}
