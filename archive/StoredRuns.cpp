// The repack's copy of entries that keep their content: a run of them that lies in the loaded
// archive one after the other, laid out as the rebuild lays it out, is read in one piece, gets
// each entry's new first header in place, and is written in one piece, where one by one each
// entry would cost a few calls of the stream.
#include "archive/AggArchive.h"
#include "archive/AggFormat.h"

#include <algorithm>

namespace qv {

namespace {

// Large enough that a call costs little beside its bytes, small enough to stay in the cache.
constexpr TFileOffset RunBytes = 2 * 1024 * 1024;

} // namespace

int TAggArchive::PackStoredRun(int first, const std::vector<TFileOffset>& stored,
                               std::vector<std::uint8_t>& buffer) {
    const TFileOffset start = stored[static_cast<std::size_t>(first)];
    TFileOffset end = start;
    int last = first;
    for (; last < EntCount(); ++last) {
        const TOCArray& slot = EntArray[last];
        const TFileOffset span = StreamSpan(slot.Record.DataSize);
        if (slot.Source != EContentSource::Archive ||
            stored[static_cast<std::size_t>(last)] != end || end - start + span > RunBytes) {
            break;
        }
        end += span;
    }
    // One entry alone, or one larger than the piece, goes the usual way.
    if (last - first < 2) {
        return 0;
    }
    // Each entry's line comes before its bytes are taken as packed, as on the usual way: the
    // first one's before the run is read, each other's before its "Done".
    Log.AddLine("Packing " + EntArray[first].Name);
    buffer.resize(static_cast<std::size_t>(end - start));
    if (!InFile.ReadAt(start, buffer.data(), buffer.size())) {
        return PackAlone(first, stored);
    }
    // The run ends before an entry whose second header is not the one the rebuild writes.
    TFileOffset at = 0;
    int packed = first;
    for (; packed < last; ++packed) {
        TOCArray& slot = EntArray[packed];
        const std::uint32_t size = slot.Record.DataSize;
        std::uint8_t* stream = buffer.data() + at;
        if (HasTwoChunks(size) &&
            !IsSecondDataHeader(size, stream + ChunkHeaderSize + FirstChunkPayload)) {
            break;
        }
        const TChunkHeaderBytes header = Encode(FirstDataHeader(slot.Record.DataOffset, size));
        std::copy(header.begin(), header.end(), stream);
        if (HasTwoChunks(size)) {
            const std::uint8_t* displaced = stream + ChunkHeaderSize + size;
            std::copy(displaced, displaced + DisplacedByteCount, slot.DisplacedBytes.begin());
        }
        at += StreamSpan(size);
    }
    if (packed == first) {
        return PackAlone(first, stored);
    }
    if (!OutFile.Write(buffer.data(), static_cast<std::size_t>(at))) {
        EndPacking(ECopyResult::WriteFailed, AggFileName, errno);
        return -1;
    }
    for (int i = first; i < packed; ++i) {
        if (i != first) {
            Log.AddLine("Packing " + EntArray[i].Name);
        }
        if (StopIfCancelled()) {
            return -1;
        }
        Log.AddLine("Done");
        Log.EntryDone(EntArray[i].Record.DataSize);
    }
    return packed - first;
}

int TAggArchive::PackAlone(int i, const std::vector<TFileOffset>& stored) {
    if (!EndPacking(CopyStoredEntry(i, stored[static_cast<std::size_t>(i)]), AggFileName, errno)) {
        return -1;
    }
    Log.EntryDone(EntArray[i].Record.DataSize);
    return 1;
}

} // namespace qv
