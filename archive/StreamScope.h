// A stream that stays open for one scope: closed when the scope ends, whichever way it is left,
// or earlier by Close(). So a step that opens the archive for reading never leaves it open
// behind an early return, and nothing outside the archive opens or closes its streams.
#pragma once

#include "platform/BinaryFile.h"

namespace qv {

class TStreamScope {
public:
    // file, when opened says that opening it succeeded; otherwise the scope holds nothing and
    // is false.
    TStreamScope(TBinaryFile& file, bool opened) : File(opened ? &file : nullptr) {}
    TStreamScope(TStreamScope&& other) noexcept : File(other.File) { other.File = nullptr; }
    TStreamScope(const TStreamScope&) = delete;
    TStreamScope& operator=(const TStreamScope&) = delete;
    TStreamScope& operator=(TStreamScope&&) = delete;
    ~TStreamScope() { Close(); }

    explicit operator bool() const { return File != nullptr; }
    void Close() {
        if (File != nullptr) {
            File->Close();
            File = nullptr;
        }
    }

private:
    TBinaryFile* File;
};

} // namespace qv
