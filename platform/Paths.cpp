#include "platform/Paths.h"

#include "platform/SystemNames.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace fs = std::filesystem;

char PathSeparator() {
    return static_cast<char>(fs::path::preferred_separator);
}

std::string FolderOf(const std::string& path) {
    const fs::path parent = PathOf(path).parent_path();
    if (parent.empty()) {
        return ".";
    }
    return TextOf(parent);
}

std::string FileNameOf(const std::string& path) {
    return TextOf(PathOf(path).filename());
}

std::string FolderPrefix(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == PathSeparator())) {
        return folder;
    }
    return folder + PathSeparator();
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // Both separators count on every system: an archive may come from anywhere. A drive
    // designator (':') would also leave the folder on some systems. A plain look at each
    // character: this runs for every entry of every archive loaded.
    const bool leaves = std::any_of(name.begin(), name.end(),
                                    [](char c) { return c == '/' || c == '\\' || c == ':'; });
    return !leaves && IsNameTheSystemKeeps(name);
}

} // namespace qv
