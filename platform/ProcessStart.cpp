#include "platform/ProcessStart.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) {
            continue;
        }
        // The lowest free descriptor is taken: the closed one.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace qv
