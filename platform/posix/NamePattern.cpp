/*
 * Matches a whole name against a shell pattern; without FNM_PATHNAME, * matches slashes too.
 */
#include "platform/NamePattern.h"

#include <fnmatch.h>

namespace qv {

bool MatchesPattern(const std::string& pattern, const std::string& name, bool ignoreCase) {
    return ::fnmatch(pattern.c_str(), name.c_str(), ignoreCase ? FNM_CASEFOLD : 0) == 0;
}

} // namespace qv
