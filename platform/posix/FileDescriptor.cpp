/*
 * Closes descriptors and flushes them to disk; a sync returns 0 or an errno value.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::close(fd);
}

int TFileDescriptor::Sync() const {
    if (Fd < 0) {
        return EBADF;
    }
    return ::fsync(Fd) == 0 ? 0 : errno;
}

} // namespace qv
