// Runs the real qvagg binary in a child process and collects what it did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct TQvaggResult {
    int Status = -1; // exit status; -1 when the process did not exit normally
    int Signal = 0;  // the signal that ended it, if one did
    std::string Out; // standard output, as bytes
    std::string Err; // standard error, as bytes
};

struct TQvaggLimits {
    // Largest file the child may write (RLIMIT_FSIZE); SIGXFSZ is ignored, so a write past it
    // fails as on a full disk.
    std::optional<std::uint64_t> FileSize;
};

TQvaggResult RunQvagg(const std::vector<std::string>& args, const TQvaggLimits& limits = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The names in a folder, sorted.
std::vector<std::string> FolderListing(const std::string& folder);

} // namespace qvtest
