/*
 * Accepts every name, and folds case byte by byte; the unsigned char cast keeps tolower's argument
 * in its valid range.
 */
#include "platform/SystemNames.h"

#include <cctype>

namespace qv {

bool IsNameTheSystemKeeps(const std::string&) {
    return true;
}

std::string FoldedFileName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

} // namespace qv
