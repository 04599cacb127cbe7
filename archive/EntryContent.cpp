/*
 * Open works out once where an entry's bytes lie, and Read then walks the content run by run,
 * asking RunLength how far it may go and FileOffset where to seek. Open must succeed before the
 * other methods give meaningful results.
 */
#include "archive/EntryContent.h"

#include <algorithm>

namespace qv {

bool TEntryContent::Open(TBinaryFile& file, const TOCArray& slot) {
    File = &file;
    ContentSize = slot.Record.DataSize;
    // The qualifier is needed because the member hides the function of the same name.
    ContentStart = qv::ContentStart(slot.Record.DataOffset);
    // Reset so that a reused object does not keep the displaced runs of an earlier entry.
    Displaced = false;
    if (slot.Problem == EEntryProblem::Damaged || slot.Record.DataOffset < 0) {
        return false;
    }
    if (!HasTwoChunks(ContentSize)) {
        return true;
    }
    // The bytes that stand in place of content bytes 8192 to 8203.
    TChunkHeaderBytes header{};
    if (!file.ReadAt(SecondHeaderPlace(ContentStart), header.data(), header.size())) {
        return false;
    }
    if (CarriesSecondHeader(ContentSize, header.data())) {
        // Put back from the places the extraction reads them from.
        const TDisplacedPlaces places = DisplacedPlaces(ContentStart, header.data());
        std::copy(places.begin(), places.end(), RunStart.begin());
        Displaced = true;
    }
    return true;
}

std::int64_t TEntryContent::FileOffset(std::uint32_t offset) const {
    if (Displaced && offset >= FirstChunkPayload &&
        offset < FirstChunkPayload + DisplacedByteCount) {
        // Content byte 8198 is byte 6 of the displaced twelve: RunStart[1] + 2.
        const TFileOffset inRun = offset - FirstChunkPayload;
        return RunStart[static_cast<std::size_t>(inRun / DisplacedPieceSize)] +
               inRun % DisplacedPieceSize;
    }
    return ContentStart + offset;
}

std::uint32_t TEntryContent::RunLength(std::uint32_t offset) const {
    if (offset >= ContentSize) {
        return 0;
    }
    TFileOffset limit = ContentSize;
    if (Displaced && offset < FirstChunkPayload + DisplacedByteCount) {
        // From 8198 the limit is 8192 + (6 / 4 + 1) * 4 = 8200, so two bytes remain in that run.
        limit = offset < FirstChunkPayload
                    ? FirstChunkPayload
                    : FirstChunkPayload + ((offset - FirstChunkPayload) / DisplacedPieceSize + 1) *
                                              DisplacedPieceSize;
    }
    return static_cast<std::uint32_t>(limit - offset);
}

bool TEntryContent::Read(std::uint32_t offset, std::uint8_t* out, std::size_t count) {
    // Subtracting after the offset test avoids unsigned wraparound; zero bytes at the very end
    // succeed.
    if (File == nullptr || offset > ContentSize || count > ContentSize - offset) {
        return false;
    }
    while (count > 0) {
        const std::size_t piece = std::min<std::size_t>(count, RunLength(offset));
        const std::int64_t at = FileOffset(offset);
        // Displaced places come from the file's own header bytes, so one may be negative.
        if (at < 0 || !File->SkipTo(at) || !File->Read(out, piece)) {
            return false;
        }
        offset += static_cast<std::uint32_t>(piece);
        out += piece;
        count -= piece;
    }
    return true;
}

} // namespace qv
