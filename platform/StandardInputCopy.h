// An archive read from standard input ("-"): its bytes copied into a private temporary file,
// which the commands that only read an archive open as any other, and which goes with the copy.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TStandardInputCopy {
public:
    TStandardInputCopy() = default;
    TStandardInputCopy(const TStandardInputCopy&) = delete;
    TStandardInputCopy& operator=(const TStandardInputCopy&) = delete;
    // Removes the copy.
    ~TStandardInputCopy();

    // Copies all of standard input, at most limit bytes, into a new file of the system's
    // temporary folder. Empty when it was done, else the message: standard input a terminal,
    // too large, not readable, or no file to copy it into (each with the system's reason).
    std::string Make(std::int64_t limit);
    // The copy's path; empty before Make.
    const std::string& Path() const { return Copy; }

private:
    std::string Copy;
};

} // namespace qv
