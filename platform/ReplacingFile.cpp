#include "platform/ReplacingFile.h"

#include "platform/Folders.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {

namespace fs = std::filesystem;

namespace {
std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return target + ".qvnew-" + std::to_string(tick % 1000000007ULL) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
}

// Makes the rename itself durable where the system allows it.
void SyncFolderOf(const std::string& path) {
#ifndef _WIN32
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)path;
#endif
}
} // namespace

TReplacingFile::~TReplacingFile() {
    Abandon();
}

bool TReplacingFile::Begin(const std::string& target, bool followLinks) {
    Abandon();
    std::error_code ec;
    Target = target;
    if (followLinks && fs::is_symlink(target, ec)) {
        Target = fs::canonical(target, ec).string();
        if (ec) {
            return false;
        }
    }
    // Replacing by rename would get past a file's read-only mark; writing it in place would not.
    if (!fs::is_symlink(Target, ec) && IsWriteProtected(Target)) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(Target, attempt);
        if (Out.CreateNew(candidate)) {
            TempPath = candidate;
            return true;
        }
        if (!fs::exists(candidate, ec)) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return false;
}

bool TReplacingFile::Commit(bool sync) {
    if (TempPath.empty()) {
        return false;
    }
    bool ok = sync ? Out.Sync() : true;
    ok = Out.Close() && ok;
    std::error_code ec;
    if (ok) {
        const fs::file_status old = fs::status(Target, ec);
        if (!ec && fs::exists(old)) {
            fs::permissions(TempPath, old.permissions(), fs::perm_options::replace, ec);
            ec.clear();
        }
        fs::rename(TempPath, Target, ec);
        ok = !ec;
    }
    if (!ok) {
        Abandon();
        return false;
    }
    TempPath.clear();
    if (sync) {
        SyncFolderOf(Target);
    }
    return true;
}

void TReplacingFile::Abandon() {
    Out.Close();
    if (!TempPath.empty()) {
        std::error_code ec;
        fs::remove(TempPath, ec);
        TempPath.clear();
    }
}

} // namespace qv
