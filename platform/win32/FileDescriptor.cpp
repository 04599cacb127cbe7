/*
 * Closes a descriptor through the C runtime, its handle with it.
 */
#include "platform/FileDescriptor.h"

#include <io.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::_close(fd);
}

} // namespace qv
