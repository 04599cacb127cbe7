#include "platform/OwnerAndMode.h"

#include "platform/win32/WinFiles.h"

namespace qv {

namespace {
constexpr mode_t Writable = 0222;
} // namespace

TOwnerAndMode OwnerAndModeOf(const std::string& path) {
    TOwnerAndMode result;
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        result.Known = true;
        result.Mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    }
    return result;
}

// The new file is the user's own, as any file they write; only a read-only mark is carried
// over.
bool ApplyOwnerAndMode(int fd, const TOwnerAndMode& old) {
    if (!old.Known || (old.Mode & Writable) != 0) {
        return true;
    }
    FILE_BASIC_INFO info{};
    const HANDLE handle = win::HandleOf(fd);
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
        return false;
    }
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

} // namespace qv
