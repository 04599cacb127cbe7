/*
 * Reads a file's size and modification time, in seconds plus nanoseconds, following links; any
 * failure of stat gives an empty result.
 */
#include "platform/FileStatus.h"

#include <sys/stat.h>

namespace qv {

std::optional<TFileStatus> StatusOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return TFileStatus{static_cast<std::int64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtime),
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

} // namespace qv
