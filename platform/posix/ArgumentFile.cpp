/*
 * Opens a path for reading bytes unchanged; null when fopen fails, else the caller closes it.
 */
#include "platform/ArgumentFile.h"

namespace qv {

std::FILE* OpenArgumentFile(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

} // namespace qv
