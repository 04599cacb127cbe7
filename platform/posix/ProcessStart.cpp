#include "platform/ProcessStart.h"

#include "platform/FileDescriptor.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) {
            continue;
        }
        // The lowest free descriptor is taken: the closed one. Standard output stays one that
        // takes no write, so that what is written to it fails as it would have, not vanishes.
        TFileDescriptor null(::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR));
        if (null.IsOpen() && null.Get() != fd) {
            ::dup2(null.Get(), fd);
        } else {
            null.Release(); // it is the closed descriptor, open now: kept
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace qv
