/*
 * Reads the whole stream into memory before it splits it, so a list that fails to open, fails to
 * read or is too large gives back its message with no name appended.
 */
#include "cli/OperandList.h"

#include "platform/ArgumentFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace qvcli {

namespace {

// More than any list of names of one archive: a list past it is refused, not read into memory.
constexpr std::size_t LargestList = 256u << 20;

} // namespace

std::string ReadOperandList(const std::string& path, bool nulEnded,
                            std::vector<std::string>& operands) {
    const bool standardInput = path == "-";
    // For standard input this holds null and the deleter does not run, so only a file opened here
    // is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(
        standardInput ? nullptr : qv::OpenArgumentFile(path), std::fclose);
    std::FILE* file = standardInput ? stdin : owned.get();
    const std::string shown = standardInput ? "standard input" : path;
    if (file == nullptr) {
        return "Cannot open " + shown + ": " + std::strerror(errno);
    }
    std::string text;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        if (text.size() + got > LargestList) {
            return "List too large " + shown;
        }
        text.append(block, got);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(file)) {
        return "Cannot read " + shown + ": " + std::strerror(errno);
    }
    const char end = nulEnded ? '\0' : '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t at = rest.find(end);
        // From "a\r\nb" come "a" and "b"; a CR on a last name without its newline is kept.
        std::string_view name = rest.substr(0, at);
        // A list written on Windows ends its lines with CR LF.
        if (!nulEnded && at != std::string_view::npos && name.ends_with('\r')) {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            operands.emplace_back(name);
        }
        // Without the npos case, at + 1 would wrap to 0 and the loop would never end.
        rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
    }
    return {};
}

} // namespace qvcli
