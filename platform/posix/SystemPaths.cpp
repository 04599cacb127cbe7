/*
 * Converts between text and paths by way of u8string, so the bytes are taken as UTF-8.
 */
#include "platform/Paths.h"

namespace qv {

std::filesystem::path PathOf(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace qv
