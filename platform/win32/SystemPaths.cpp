#include "platform/Paths.h"

#include "platform/win32/WinFiles.h"

namespace qv {

// Through the system's own conversions, which put U+FFFD for what does not convert: the C++
// library's throw on such text (bytes of a names file, say), where nothing would catch it.
std::filesystem::path PathOf(const std::string& text) {
    return std::filesystem::path(win::Wide(text));
}

std::string TextOf(const std::filesystem::path& path) {
    return win::Utf8(path.native());
}

} // namespace qv
