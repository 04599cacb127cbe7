// A file of words for the command line (a list of names), named by the user: read as a stream of
// bytes, whatever it is (a pipe, a FIFO of the shell's, a regular file).
#pragma once

#include <cstdio>
#include <string>

namespace qv {

// The stream of the file at path (UTF-8), opened for reading bytes; nullptr with errno set
// when it cannot be opened.
std::FILE* OpenArgumentFile(const std::string& path);

} // namespace qv
