/*
 * Entry names pass through unchanged in both directions, so neither conversion can fail.
 */
#include "platform/EntryNames.h"

namespace qv {

bool EntryNameText(const std::string& stored, std::string& text) {
    text = stored;
    return true;
}

std::optional<std::string> StoredEntryName(const std::string& text) {
    return text;
}

} // namespace qv
