// What a listing shows of a file: its size and when it was last written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

struct TFileStatus {
    std::int64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;     // since 1970-01-01 00:00 UTC
    std::int64_t ModifiedNanoseconds = 0; // beyond those seconds, as finely as the system keeps
    // True when this was written after other.
    bool WrittenAfter(const TFileStatus& other) const {
        return ModifiedSeconds != other.ModifiedSeconds
                   ? ModifiedSeconds > other.ModifiedSeconds
                   : ModifiedNanoseconds > other.ModifiedNanoseconds;
    }
};

// The status of what path names, links followed; empty when nothing stands there (or a link
// leads nowhere).
std::optional<TFileStatus> StatusOf(const std::string& path);

} // namespace qv
