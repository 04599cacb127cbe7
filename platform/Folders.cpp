#include "platform/Folders.h"

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool EnsureFolder(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return true;
    }
    fs::create_directory(path, ec);
    return fs::is_directory(path, ec);
}

void RemoveFolderIfEmpty(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec) && fs::is_empty(path, ec)) {
        fs::remove(path, ec);
    }
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        return false;
    }
    return fs::remove(path, ec) && !ec;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool FolderTellsCase(const std::string& folder) {
    const std::string lower = FolderPrefix(folder) + "qvcase.probe";
    const std::string upper = FolderPrefix(folder) + "QVCASE.PROBE";
    TBinaryFile probe;
    if (!probe.CreateNew(lower)) {
        return true; // cannot probe: assume the common case of this platform
    }
    probe.Close();
    std::error_code ec;
    const bool same = fs::exists(upper, ec);
    fs::remove(lower, ec);
    return !same;
}

} // namespace qv
