#include "archive/AggArchive.h"
#include "platform/Paths.h"

namespace qv {

namespace {

bool Inside(TFileOffset offset, TFileOffset size, TFileOffset fileSize) {
    return offset >= 0 && size >= 0 && offset + size <= fileSize;
}

} // namespace

// Checks every entry's name and the places that its extraction reads against the file, and
// reports each entry that cannot be extracted safely and whole.
bool TAggArchive::CheckEntries(TFileOffset fileSize) {
    bool allWhole = true;
    for (TOCArray& slot : EntArray) {
        if (slot.Problem == EEntryProblem::UnsafeName || !IsPlainFileName(slot.Name)) {
            slot.Problem = EEntryProblem::UnsafeName;
            Box.Show("Unsafe entry name " + slot.Name);
            allWhole = false;
            continue;
        }
        const std::uint32_t size = slot.Record.DataSize;
        const TFileOffset content = ContentStart(slot.Record.DataOffset);
        bool whole = slot.Record.DataOffset >= 0 && Inside(content, size, fileSize);
        if (whole && HasTwoChunks(size)) {
            // The header block is mended from the places that the bytes at the second header's
            // place name, exactly as the extraction reads them (a look that leaves the stream
            // and its buffer alone).
            TChunkHeaderBytes found{};
            whole = InFile.ReadAt(SecondHeaderPlace(content), found.data(), found.size());
            if (whole && CarriesSecondHeader(size, found.data())) {
                for (const TFileOffset place : DisplacedPlaces(content, found.data())) {
                    whole = whole && Inside(place, DisplacedPieceSize, fileSize);
                }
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
