// Plain-text files of the window: lines of bytes, each ended by CR LF.
#pragma once

#include <string>
#include <vector>

namespace qvui {

// Creates or replaces the file with the lines; the old file stays whole until the new one is
// complete. Raises "Cannot create file " + path on any failure.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Reads up to maxLines lines, each ending at LF or CR LF (the CR dropped), however long. A last
// line without a line break counts. False when the file cannot be opened.
bool ReadTextLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines);

} // namespace qvui
