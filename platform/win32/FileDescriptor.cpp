/*
 * Closes and flushes C runtime descriptors; Sync hands back an errno value, zero for success.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <io.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::_close(fd);
}

int TFileDescriptor::Sync() const {
    if (Fd < 0) {
        return EBADF;
    }
    return ::_commit(Fd) == 0 ? 0 : errno;
}

} // namespace qv
