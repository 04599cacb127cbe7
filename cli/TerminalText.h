// Names are bytes, and a name may hold control bytes (a newline, an escape sequence). On a
// terminal they are shown escaped, as ls shows them there, so that one name stays one line and
// nothing in it reaches the terminal as a command; pipes and files get the bytes as stored.
#pragma once

#include <cstdio>
#include <string>

namespace qvcli {

bool IsTerminal(std::FILE* stream);

// The text with every byte below 0x20, 0x7F, the C1 controls and the backslash written as a
// backslash escape: \n, \t and the like where C has one, else three octal digits (\033). A C1
// control is U+0080 to U+009F on a terminal that reads UTF-8 (\302\233 for CSI), else a byte
// 0x80 to 0x9F; the locale tells which.
std::string ShownOnTerminal(const std::string& text);
std::string ShownOnTerminal(const std::string& text, bool utf8);

} // namespace qvcli
