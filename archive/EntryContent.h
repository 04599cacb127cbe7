// Random access to one entry's content straight from the archive file, as the extraction would
// write it out, without extracting the entry: content offsets are mapped to file offsets by the
// entry's stored layout (the twelve bytes that a second chunk header displaced are read from
// where they were moved).
#pragma once

#include "archive/EntryTable.h"
#include "platform/BinaryFile.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

class TEntryContent {
public:
    // Takes the slot's layout from file, the open archive. False when the entry cannot be read
    // (a damaged slot, or its second header cannot be read).
    bool Open(TBinaryFile& file, const TOCArray& slot);

    std::uint32_t Size() const { return ContentSize; }
    // Reads count content bytes from offset. False when they lie beyond the content or a read
    // of the file fails.
    bool Read(std::uint32_t offset, std::uint8_t* out, std::size_t count);
    // The file offset of content byte offset: the one place where the layout is applied.
    std::int64_t FileOffset(std::uint32_t offset) const;
    // How many content bytes from offset on lie in one run of the file, from FileOffset(offset)
    // (at most to the end of the content).
    std::uint32_t RunLength(std::uint32_t offset) const;

private:
    TBinaryFile* File = nullptr;
    std::uint32_t ContentSize = 0;
    std::int64_t ContentStart = 0; // file offset of content byte 0
    bool Displaced = false;        // content bytes 8192 to 8203 lie elsewhere
    // File offsets of the three 4-byte runs of displaced bytes, as the extraction reads them.
    TDisplacedPlaces RunStart{};
};

} // namespace qv
