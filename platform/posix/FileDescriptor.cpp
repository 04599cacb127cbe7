#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::close(fd);
}

} // namespace qv
