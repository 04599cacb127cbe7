#include "platform/FileDescriptor.h"

#include <io.h>
#include <utility>

namespace qv {

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
        Reset(other.Release());
    }
    return *this;
}

int TFileDescriptor::Release() {
    return std::exchange(Fd, -1);
}

void TFileDescriptor::Reset(int fd) {
    if (Fd >= 0) {
        ::_close(Fd);
    }
    Fd = fd < 0 ? -1 : fd;
}

} // namespace qv
