#include "platform/Folders.h"

#include "platform/BinaryFile.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"

#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

bool FolderTellsCase(const std::string& folder) {
    // A name of this process's own, so that no file left in the folder answers for the probe.
    const std::string stem = "qvcase-" + std::to_string(std::random_device{}()) + ".probe";
    std::string upper = stem;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    TBinaryFile probe;
    if (!probe.CreateNew(FolderPrefix(folder) + stem)) {
        return false;
    }
    probe.Close();
    std::error_code ec;
    const bool same = fs::exists(FolderPrefix(folder) + upper, ec);
    fs::remove(FolderPrefix(folder) + stem, ec);
    return !same;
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
#ifndef _WIN32
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
#else
    return false;
#endif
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
#ifndef _WIN32
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    const TFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Get());
    }
#else
    (void)path;
#endif
}

} // namespace qv
