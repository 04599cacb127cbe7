#include "archive/AggArchive.h"
#include "platform/EntryNames.h"

namespace qv {

namespace {

TChunkHeader& ChunkHeaderOf(TFirstDirHeader& first,
                            std::array<TChunkHeader, MaxDirChunks - 1>& others, int chunk) {
    return chunk == 0 ? first.Chunk : others[static_cast<std::size_t>(chunk - 1)];
}

std::int64_t DirectoryRoom(const TOCArray& slot) {
    return EntryRecordSize + slot.Record.NameLen;
}

} // namespace

// Lays the records, in table order and never cut, into the directory chunks of the loaded
// archive, each up to its ChunkSize. Where they don't fit, the directory gets room this way:
// a chunk that would hold no record grows to hold the next one, and the last loaded chunk grows
// to hold all that are left. So the chain never gets longer than the loaded one (at most 15
// chunks), and every chunk written holds a record, the first one aside when there are none.
// The table keeps the loaded capacities (a grown chunk is written larger, see
// WrittenChunkHeader), so the next command on the open archive plans into the same chunks.
bool TAggArchive::PlanDirectory() {
    DirCounts.fill(0);
    const int count = EntCount();
    for (int i = 0; i < count; ++i) {
        TOCArray& slot = EntArray[i];
        const std::optional<std::string> stored = StoredEntryName(slot.Name);
        if (!stored) {
            Box.Show("Unsafe entry name " + slot.Name);
            return false;
        }
        if (stored->size() + 1 > static_cast<std::size_t>(MaxNameLen)) {
            Box.Show("Name too long " + slot.Name);
            return false;
        }
        slot.Record.NameLen = static_cast<std::int32_t>(stored->size() + 1);
    }

    const int loadedChunks = std::max(DirChunkCount, 1);
    std::int64_t position = AggHeaderSize;
    int slot = 0;
    for (int chunk = 0;; ++chunk) {
        TChunkHeader& header = ChunkHeaderOf(FirstDirHeader, DirHeaders, chunk);
        const bool last = chunk == loadedChunks - 1;
        std::int64_t used = chunk == 0 ? EntryCountSize : 0;
        while (slot < count) {
            const std::int64_t room = DirectoryRoom(EntArray[slot]);
            if (used + room > header.ChunkSize && DirCounts[chunk] > 0 && !last) {
                break;
            }
            used += room;
            ++DirCounts[chunk];
            ++slot;
        }
        header.UsedBytes = static_cast<std::int32_t>(used);
        position += ChunkHeaderSize + used;
        if (slot == count) {
            header.NextChunk = 0;
            PlannedChunks = chunk + 1;
            break;
        }
        header.NextChunk = static_cast<std::int32_t>(position);
    }
    FirstDirHeader.EntCount = count;
    DataStart = position;
    return true;
}

void TAggArchive::FitFullLastChunk() {
    const int last = std::max(DirChunkCount, 1) - 1;
    TChunkHeader& header = ChunkHeaderOf(FirstDirHeader, DirHeaders, last);
    // The last chunk takes every record that is left, whatever its size says.
    if (header.ChunkSize == header.UsedBytes) {
        header.ChunkSize = 0;
    }
}

void TAggArchive::AssignDataOffsets() {
    std::int64_t position = DataStart;
    for (int i = 0; i < EntCount(); ++i) {
        TOCArray& slot = EntArray[i];
        slot.Record.DataOffset = static_cast<std::int32_t>(position);
        position += StreamSpan(slot.Record.DataSize);
    }
}

} // namespace qv
