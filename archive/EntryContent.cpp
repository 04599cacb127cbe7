#include "archive/EntryContent.h"

#include <algorithm>

namespace qv {

bool TEntryContent::Open(TBinaryFile& file, const TOCArray& slot) {
    File = &file;
    ContentSize = slot.Record.DataSize;
    ContentStart = static_cast<std::int64_t>(slot.Record.DataOffset) + ChunkHeaderSize;
    Displaced = false;
    if (slot.Problem == EEntryProblem::Damaged || slot.Record.DataOffset < 0) {
        return false;
    }
    if (ContentSize < SmallestTwoChunkEntry) {
        return true;
    }
    // The bytes that stand in place of content bytes 8192 to 8203.
    TChunkHeaderBytes header{};
    if (!file.Seek(ContentStart + FirstChunkPayload) || !file.Read(header.data(), header.size())) {
        return false;
    }
    const std::int64_t second = ContentStart + FirstChunkPayload;
    if (ContentSize >= FullBlock8Size) {
        // Copy block 8 is mended from the places its second header names.
        const std::int64_t used = GetLE32Signed(header.data() + 4);
        const std::int64_t capacity = GetLE32Signed(header.data() + 8);
        RunStart = {second + used, second + used + 4, second + capacity + 8};
        Displaced = true;
    } else {
        // Without copy block 8 the bytes are moved only when the second header is there.
        const TChunkHeaderBytes expected = Encode(SecondDataHeader(ContentSize));
        if (header == expected) {
            const std::int64_t end = ContentStart + ContentSize;
            RunStart = {end, end + 4, end + 8};
            Displaced = true;
        }
    }
    return true;
}

std::int64_t TEntryContent::FileOffset(std::uint32_t offset) const {
    if (Displaced && offset >= FirstChunkPayload &&
        offset < FirstChunkPayload + DisplacedByteCount) {
        const std::uint32_t inRun = offset - FirstChunkPayload;
        return RunStart[inRun / RunLength] + inRun % RunLength;
    }
    return ContentStart + offset;
}

bool TEntryContent::Read(std::uint32_t offset, std::uint8_t* out, std::size_t count) {
    if (File == nullptr || offset > ContentSize || count > ContentSize - offset) {
        return false;
    }
    while (count > 0) {
        // The longest piece from offset on that lies in one run of the file.
        std::size_t piece = count;
        if (Displaced && offset < FirstChunkPayload + DisplacedByteCount) {
            const std::uint32_t limit =
                offset < FirstChunkPayload
                    ? FirstChunkPayload
                    : FirstChunkPayload +
                          ((offset - FirstChunkPayload) / RunLength + 1) * RunLength;
            piece = std::min<std::size_t>(piece, limit - offset);
        }
        const std::int64_t at = FileOffset(offset);
        if (at < 0 || !File->Seek(at) || !File->Read(out, piece)) {
            return false;
        }
        offset += static_cast<std::uint32_t>(piece);
        out += piece;
        count -= piece;
    }
    return true;
}

} // namespace qv
