// SHA-256 of entry contents and files, by which a mod tells the bytes it replaces and the bytes
// it brings: streamed in blocks, so that no size read from a file decides an allocation.
#pragma once

#include "archive/EntryTable.h"
#include "platform/BinaryFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

// A SHA-256 under way (nettle's).
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;
    void Update(const std::uint8_t* data, std::size_t size);
    // The digest as 64 lowercase hex digits; the hash starts anew.
    std::string HexDigest();

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// The SHA-256 of the entry's content, read from archive (open) as the extraction reads it;
// empty when it cannot be read.
std::string EntryDigest(TBinaryFile& archive, const TOCArray& slot);
// The SHA-256 of a file's bytes and its size; empty when it cannot be read.
std::string FileDigest(const std::string& path, std::int64_t& size);

} // namespace qv
