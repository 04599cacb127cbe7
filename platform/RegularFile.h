// Only regular files are read as archives or WAV files: a FIFO would block the open or the
// reads, a device or a file of /proc or /sys has no size that tells its content.
#pragma once

#include <string>

namespace qv {

// True when the open descriptor is a regular file on a file system that stores its content.
bool IsRegularFile(int fd);

// What stands at a path that is to be read, links followed.
enum class EFileKind { Missing, Regular, Other };
EFileKind KindOf(const std::string& path);

// The number of names (hard links) of the file at path, links followed; 0 when there is none.
unsigned long LinkCount(const std::string& path);

} // namespace qv
