/*
 * Turns the bytes of a name into text that a terminal shows without acting on it. The one-argument
 * ShownOnTerminal asks the locale once whether the terminal reads UTF-8 and hands the answer to
 * the two-argument form, which does the work in one pass. That answer decides only how bytes from
 * 0x80 up are treated; the other escapes are the same either way.
 */
#include "cli/TerminalText.h"

#include <clocale>
#include <cstring>
#ifndef _WIN32
#include <langinfo.h>
#endif
#include <unistd.h>

namespace qvcli {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

namespace {

// Two, three and three bits make the digits: 0x9B gives 2, 3, 3, so \233. With a fixed three
// digits, a digit that follows in the name cannot be read as part of the escape.
void AddOctal(std::string& shown, unsigned char byte) {
    shown += '\\';
    shown += static_cast<char>('0' + (byte >> 6));
    shown += static_cast<char>('0' + ((byte >> 3) & 7));
    shown += static_cast<char>('0' + (byte & 7));
}

// Whether the terminal reads UTF-8, as the locale says: then a C1 control comes as the two
// bytes C2 80 to C2 9F; a terminal of a one-byte character set takes the bytes 80 to 9F
// themselves for C1 controls.
bool TerminalReadsUtf8() {
#ifdef _WIN32
    return true; // the console takes UTF-8 (platform/win32/ProcessStart.cpp)
#else
    // Worked out on the first call and kept. The codeset is compared before the locale goes back
    // to "C", since a later setlocale may overwrite the string that nl_langinfo returned.
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = ::nl_langinfo(CODESET);
        const bool isUtf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
        std::setlocale(LC_CTYPE, "C");
        return isUtf8;
    }();
    return utf8;
#endif
}

} // namespace

std::string ShownOnTerminal(const std::string& text) {
    return ShownOnTerminal(text, TerminalReadsUtf8());
}

std::string ShownOnTerminal(const std::string& text, bool utf8) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Both bytes are escaped and skipped together; the second alone would pass as a plain
        // UTF-8 byte below. Other pairs, such as C2 A9, are copied unchanged.
        if (utf8 && byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AddOctal(shown, byte);
                AddOctal(shown, next);
                ++i;
                continue;
            }
        }
        const char* named = nullptr;
        switch (byte) {
        case '\a':
            named = "\\a";
            break;
        case '\b':
            named = "\\b";
            break;
        case '\t':
            named = "\\t";
            break;
        case '\n':
            named = "\\n";
            break;
        case '\v':
            named = "\\v";
            break;
        case '\f':
            named = "\\f";
            break;
        case '\r':
            named = "\\r";
            break;
        // Doubled, so that a name holding a backslash and an n differs from one holding a newline.
        case '\\':
            named = "\\\\";
            break;
        default:
            break;
        }
        if (named != nullptr) {
            // In UTF-8 a byte from 0x80 to 0x9F also ends ordinary letters (C3 89 is É), so it is
            // escaped alone only for one-byte character sets.
            shown += named;
        } else if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
            AddOctal(shown, byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace qvcli
