#include "archive/AggArchive.h"
#include "platform/Paths.h"

namespace qv {

namespace {

bool Inside(std::int64_t offset, std::int64_t size, std::int64_t fileSize) {
    return offset >= 0 && size >= 0 && offset + size <= fileSize;
}

} // namespace

// Checks every entry's name and the places that its extraction reads against the file, and
// reports each entry that cannot be extracted safely and whole.
bool TAggArchive::CheckEntries(std::int64_t fileSize) {
    // The checks jump from entry to entry: a small buffer keeps each look short.
    TBinaryFile ownProbe;
    ownProbe.SetBufferSize(4096);
    TBinaryFile& probe = ownProbe.OpenRead(AggFileName) ? ownProbe : InFile;
    bool allWhole = true;
    for (TOCArray& slot : EntArray) {
        if (!IsPlainFileName(slot.Name)) {
            slot.Problem = EEntryProblem::UnsafeName;
            Box.Show("Unsafe entry name " + slot.Name);
            allWhole = false;
            continue;
        }
        const std::int64_t size = slot.Record.DataSize;
        const std::int64_t content = static_cast<std::int64_t>(slot.Record.DataOffset) +
                                     static_cast<std::int64_t>(ChunkHeaderSize);
        bool whole = slot.Record.DataOffset >= 0 && Inside(content, size, fileSize);
        if (whole && size >= FullBlock8Size) {
            // Copy block 8 is mended from three places that its own bytes name.
            std::uint8_t words[8];
            whole = probe.Seek(content + FirstChunkPayload + 4) && probe.Read(words, 8);
            if (whole) {
                const std::int64_t used = GetLE32Signed(words);
                const std::int64_t capacity = GetLE32Signed(words + 4);
                whole = Inside(content + FirstChunkPayload + used, 8, fileSize) &&
                        Inside(content + FirstChunkPayload + capacity + 8, 4, fileSize);
            }
        } else if (whole && size >= SmallestTwoChunkEntry) {
            // A second header in place of content bytes 8192 to 8203 means the displaced
            // bytes follow the content.
            TChunkHeaderBytes found{};
            whole =
                probe.Seek(content + FirstChunkPayload) && probe.Read(found.data(), found.size());
            if (whole && found == Encode(SecondDataHeader(slot.Record.DataSize))) {
                whole = Inside(content + size, DisplacedByteCount, fileSize);
            }
        }
        if (!whole) {
            slot.Problem = EEntryProblem::Damaged;
            Box.Show("Damaged entry " + slot.Name);
            allWhole = false;
        }
    }
    return allWhole;
}

} // namespace qv
