#include "platform/FileDescriptor.h"

#include <io.h>

namespace qv {

void TFileDescriptor::CloseDescriptor(int fd) {
    ::_close(fd);
}

bool TFileDescriptor::Sync() const {
    return Fd >= 0 && ::_commit(Fd) == 0;
}

} // namespace qv
