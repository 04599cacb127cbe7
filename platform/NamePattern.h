// Shell patterns over entry names ("h*.wav", "door[12].wav"), as the shell matches file names.
#pragma once

#include <string>

namespace qv {

// Whether name matches the pattern: '*', '?', '[...]' and '\' as the shell reads them, every
// byte of the name alike ('/' and a leading '.' included); in any case when ignoreCase.
bool MatchesPattern(const std::string& pattern, const std::string& name, bool ignoreCase);

} // namespace qv
