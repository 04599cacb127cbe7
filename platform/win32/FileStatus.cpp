/*
 * Looks up a file's size and last write time by its path, and gives nothing when the system call
 * fails.
 */
#include "platform/FileStatus.h"

#include "platform/win32/WinFiles.h"

namespace qv {

std::optional<TFileStatus> StatusOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    const auto size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970-01-01.
    const auto ticks = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
    // With 116444736015000000 ticks the result is 1 s and 5000000 * 100 = 500000000 ns.
    return TFileStatus{size, ticks / 10000000 - 11644473600LL, ticks % 10000000 * 100};
}

} // namespace qv
