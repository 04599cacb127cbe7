// Windows has no fnmatch: the same shell patterns, matched here byte by byte.
#include "platform/NamePattern.h"

#include <cctype>
#include <cstddef>

namespace qv {

namespace {

// Every comparison of pattern and name goes through here, so ignoreCase has to be passed down to
// each step.
char Folded(char c, bool ignoreCase) {
    // A negative char is undefined for tolower, so the bytes of UTF-8 names above 0x7F are made
    // unsigned first.
    return ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

// Matches the bracket expression at pattern[p] (after '[') against c; next gets the index
// after its ']'. False for next when the bracket is not closed (then '[' is itself).
bool InBracket(const std::string& pattern, std::size_t p, char c, bool ignoreCase,
               std::size_t& next, bool& closed) {
    bool negate = false;
    if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
        negate = true;
        ++p;
    }
    bool found = false;
    bool first = true;
    // A ']' that comes first, even after the negation mark, is a member and not the end: []a]
    // takes ']' or 'a'.
    while (p < pattern.size() && (first || pattern[p] != ']')) {
        first = false;
        char low = pattern[p];
        if (low == '\\' && p + 1 < pattern.size()) {
            low = pattern[++p];
        }
        char high = low;
        // A '-' just before ']' is a plain member: [a-] takes 'a' or '-'.
        if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
            high = pattern[p + 2];
            p += 2;
        }
        const char f = Folded(c, ignoreCase);
        // The unfolded byte is tried too: without case, [Z-a] folds to the empty range z to a, yet
        // '_' still lies between 'Z' and 'a'.
        if ((c >= low && c <= high) ||
            (f >= Folded(low, ignoreCase) && f <= Folded(high, ignoreCase))) {
            found = true;
        }
        ++p;
    }
    // When the pattern ends before a ']', next lies past its end and must not be used.
    closed = p < pattern.size();
    next = p + 1;
    return found != negate;
}

bool Match(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n,
           bool ignoreCase) {
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            while (p < pattern.size() && pattern[p] == '*') {
                ++p;
            }
            // Each possible length of the star is tried, from nothing to the whole rest: for *.txt
            // and a.txt, k = 0 fails on 'a' against '.', and k = 1 matches.
            for (std::size_t k = n; k <= name.size(); ++k) {
                if (Match(pattern, p, name, k, ignoreCase)) {
                    return true;
                }
            }
            return false;
        }
        // The star is handled before this test, so a* still matches a.
        if (n >= name.size()) {
            return false;
        }
        if (c == '?') {
            ++p;
        } else if (c == '[') {
            std::size_t next = 0;
            bool closed = false;
            const bool in = InBracket(pattern, p + 1, name[n], ignoreCase, next, closed);
            if (closed) {
                if (!in) {
                    return false;
                }
                p = next;
            } else {
                if (name[n] != '[') {
                    return false;
                }
                ++p;
            }
        } else {
            char literal = c;
            // A backslash at the very end of the pattern has nothing to escape and stands for
            // itself.
            if (c == '\\' && p + 1 < pattern.size()) {
                literal = pattern[++p];
            }
            if (Folded(literal, ignoreCase) != Folded(name[n], ignoreCase)) {
                return false;
            }
            ++p;
        }
        ++n;
    }
    // The whole name must be used up: a does not match ab.
    return n == name.size();
}

} // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name, bool ignoreCase) {
    return Match(pattern, 0, name, 0, ignoreCase);
}

} // namespace qv
