/*
 * Tells from errno, right after a failed write, whether the pipe's reader has gone.
 */
#include "platform/OutputReader.h"

#include <cerrno>

namespace qv {

bool OutputReaderGone() {
    return errno == EPIPE;
}

} // namespace qv
