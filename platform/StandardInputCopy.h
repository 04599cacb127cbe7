// An archive read from standard input ("-"): its bytes copied into a private temporary file,
// which the commands that only read an archive open as any other, and which goes with the copy.
#pragma once

#include <cstddef>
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
    // The system's own calls, in its StandardInputCopy.cpp.
    // Readies standard input for reading bytes; false when it is a terminal.
    static bool PrepareInput();
    // Sets folder to the one for the copy: empty when it was done, else the message.
    static std::string CopyFolder(std::string& folder);
    // This process's number, which keeps its copies' names apart from other processes'.
    static unsigned long ProcessNumber();
    // Reads at most size bytes of standard input: how many, 0 at its end, below 0 with errno set.
    static std::int64_t ReadInput(char* into, std::size_t size);

    std::string Copy;
};

} // namespace qv
