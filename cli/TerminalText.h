// Names are bytes, and a name may hold control bytes (a newline, an escape sequence). On a
// terminal they are shown escaped, as ls shows them there, so that one name stays one line and
// nothing in it reaches the terminal as a command; pipes and files get the bytes as stored.
#pragma once

#include <cstdio>
#include <string>

namespace qvcli {

bool IsTerminal(std::FILE* stream);

// The text with every byte below 0x20, 0x7F and the backslash written as a backslash escape:
// \n, \t and the like where C has one, else three octal digits (\033).
std::string ShownOnTerminal(const std::string& text);

} // namespace qvcli
