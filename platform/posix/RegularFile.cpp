/*
 * Sorts files into regular, missing and other, and counts their hard links. A file counts as
 * regular only if its mode says so and, on Linux, it is not on one of the listed pseudo file
 * systems. KindOf looks at the path first and then asks IsRegularFile about an opened descriptor.
 */
#include "platform/RegularFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace qv {

namespace {

// File systems whose files report a size of 0 (or any size) whatever they hold.
bool IsPseudoFileSystem([[maybe_unused]] int fd) {
#ifdef __linux__
    constexpr long ProcMagic = 0x9fa0;
    constexpr long SysfsMagic = 0x62656572;
    constexpr long DebugfsMagic = 0x64626720;
    constexpr long TracefsMagic = 0x74726163;
    constexpr long CgroupMagic = 0x27e0eb;
    constexpr long Cgroup2Magic = 0x63677270;
    struct statfs info {};
    // If the file system cannot be determined, the file is treated as a pseudo file and so not as
    // regular.
    if (::fstatfs(fd, &info) != 0) {
        return true;
    }
    const long type = static_cast<long>(info.f_type);
    return type == ProcMagic || type == SysfsMagic || type == DebugfsMagic ||
           type == TracefsMagic || type == CgroupMagic || type == Cgroup2Magic;
#else
    return false;
#endif
}

} // namespace

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !IsPseudoFileSystem(fd);
}

EFileKind KindOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return EFileKind::Missing;
    }
    // Checked before the open, so that a device or FIFO seen here is not opened just to learn its
    // kind.
    if (!S_ISREG(info.st_mode)) {
        return EFileKind::Other;
    }
    // A file that cannot be opened is reported by the open that reads it.
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return EFileKind::Regular;
    }
    return IsRegularFile(fd.Get()) ? EFileKind::Regular : EFileKind::Other;
}

// Follows links; 0 means that stat failed.
unsigned long LinkCount(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned long>(info.st_nlink) : 0;
}

} // namespace qv
