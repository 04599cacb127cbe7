/*
 * Writes lines through a replacing file that is begun, filled and then committed, and reads them
 * back in binary mode, so the CR before each LF is handled here on every platform. Writing raises
 * an error on failure, while reading reports a file that does not open by its result.
 */
#include "ui/TextFile.h"

#include "platform/BinaryFile.h"
#include "platform/ReplacingFile.h"
#include "ui/PlatformError.h"

#include <fstream>

namespace qvui {

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    qv::TBinaryFile out;
    qv::TReplacingFile replacing(out);
    bool written = replacing.Begin(path);
    // The first failed write ends the loop and also skips Commit below.
    for (std::size_t i = 0; written && i < lines.size(); ++i) {
        written = out.Write(lines[i].data(), lines[i].size()) && out.Write("\r\n", 2);
    }
    if (!written || !replacing.Commit()) {
        RaisePlatformError("Cannot create file " + path);
    }
}

bool ReadTextLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    // The limit counts lines already in the vector, since new ones are appended, and is tested
    // first so that no line is read just to be dropped.
    while (lines.size() < maxLines && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return true;
}

} // namespace qvui
