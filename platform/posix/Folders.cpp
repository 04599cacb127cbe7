#include "platform/Folders.h"

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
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

bool IsWriteProtected(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    // The mark itself counts, for every user: a file kept read-only is not replaced. And a user
    // who may not write the file does not replace it either, even where the folder would let
    // them rename another file over it.
    if ((fs::status(path, ec).permissions() & fs::perms::owner_write) == fs::perms::none) {
        return true;
    }
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

bool IsLink(const std::string& path) {
    std::error_code ec;
    return fs::is_symlink(path, ec);
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::is_directory(a, ec) && fs::is_directory(b, ec) && fs::equivalent(a, b, ec) && !ec;
}

void SyncFolderOf(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().string();
    const char* folder = parent.empty() ? "." : parent.c_str();
    const TFileDescriptor fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Get());
    }
}

} // namespace qv
