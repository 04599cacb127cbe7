// The name order of entry and WAV names: case-insensitive in the user's locale. Its result
// counts only by its sign. The WAV list and the merge of new entries both use it.
#pragma once

#include <string>

namespace qv {

int CompareNames(const std::string& a, const std::string& b);

} // namespace qv
