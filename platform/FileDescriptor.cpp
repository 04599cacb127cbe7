/*
 * Supplies the POSIX close with which TFileDescriptor lets its descriptor go.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::close(fd);
}

bool TFileDescriptor::Sync() const {
    return Fd >= 0 && ::fsync(Fd) == 0;
}

} // namespace qv
