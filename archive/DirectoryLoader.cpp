/*
 * Loads an archive's directory into the entry table, checking each number of the file before it is
 * used. LoadDirectory runs the steps in a fixed order: headers, chunk chain, overlap, entry count,
 * then records, where each step relies on the bounds that the earlier ones proved.
 * TDirectoryStream hides the chunk borders from ReadRecords, which sees one run of bytes. Damage
 * at any step discards what was loaded and ends in one message.
 */
#include "archive/DirectoryLoader.h"

#include "archive/AggArchive.h"
#include "platform/EntryNames.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

namespace qv {

namespace {

// Smallest directory room an entry can take: its record and a name of just the NUL.
constexpr TFileOffset SmallestDirectoryEntry = EntryRecordSize + 1;

// Reads the directory as one stream of bytes across its chunks, in chain order.
class TDirectoryStream {
public:
    // Needs a chain of at least one chunk, as ReadChunkChain leaves it, and keeps a pointer into
    // it, so the chain must outlive the stream. Pos and Left are initialised through Chunks, which
    // therefore has to stay declared before them.
    TDirectoryStream(TBinaryFile& file, const TDirectoryChain& chain)
        : File(file), Chunks(chain.Chunks.data()), Count(chain.Count), Pos(Chunks[0].Payload),
          Left(Chunks[0].Used) {}

    // File offset just past the last byte read: where the next item starts, or, when the
    // current chunk is used up, where its used bytes end.
    TFileOffset Position() const { return Pos; }

    bool AtEnd() const {
        if (Left > 0) {
            return false;
        }
        // Later chunks may be empty; without this look ahead, ReadRecords would start a record
        // that has no bytes and report damage.
        for (int c = Current + 1; c < Count; ++c) {
            if (Chunks[c].Used > 0) {
                return false;
            }
        }
        return true;
    }

    // Reads size bytes; cut tells whether they spread over more than one chunk.
    bool Read(std::uint8_t* data, std::size_t size, bool& cut) {
        cut = false;
        bool started = false;
        while (size > 0) {
            // Moves on only when more bytes are needed, and passes over empty chunks by looping.
            // Running out of chunks in the middle of an item is a failure, and data may then be
            // partly filled.
            if (Left == 0) {
                if (Current + 1 >= Count) {
                    return false;
                }
                ++Current;
                Left = Chunks[Current].Used;
                // A border before the item's first byte is no cut; only one met after some bytes
                // were copied is.
                cut = cut || started;
                continue;
            }
            const std::size_t take = static_cast<std::size_t>(
                std::min<TFileOffset>(Left, static_cast<TFileOffset>(size)));
            if (!Take(Chunks[Current].Payload + (Chunks[Current].Used - Left), data, take)) {
                return false;
            }
            data += take;
            size -= take;
            Left -= static_cast<TFileOffset>(take);
            Pos = Chunks[Current].Payload + (Chunks[Current].Used - Left);
            started = true;
        }
        return true;
    }

private:
    // The bytes of the current chunk are read a window at a time, not item by item.
    static constexpr TFileOffset WindowBytes = 1024 * 1024;

    // Copies size bytes at offset at of the current chunk, which holds them, into data.
    bool Take(TFileOffset at, std::uint8_t* data, std::size_t size) {
        const auto bytes = static_cast<TFileOffset>(size);
        if (bytes > WindowBytes) {
            return File.ReadAt(at, data, size);
        }
        // An empty window always misses, so the first call fills it. Offsets are those of the
        // file, so a window left from an earlier chunk needs no reset.
        if (at < WindowStart ||
            at + bytes > WindowStart + static_cast<TFileOffset>(Window.size())) {
            // Left still counts the bytes asked for here, so the window holds at least those and
            // never reaches past the chunk's used bytes. With 300 bytes unread it is 300 bytes
            // long, not a megabyte.
            Window.resize(static_cast<std::size_t>(std::min<TFileOffset>(Left, WindowBytes)));
            if (!File.ReadAt(at, Window.data(), Window.size())) {
                // Emptied so that no later call takes bytes from a read that failed.
                Window.clear();
                return false;
            }
            WindowStart = at;
        }
        std::memcpy(data, Window.data() + (at - WindowStart), size);
        return true;
    }

    TBinaryFile& File;
    const TChunkSpan* Chunks;
    int Count;
    int Current = 0;
    TFileOffset Pos;
    TFileOffset Left;
    std::vector<std::uint8_t> Window;
    TFileOffset WindowStart = 0;
};

} // namespace

bool ReadDirectoryHeaders(TBinaryFile& file, TFileOffset fileSize, TAggHeader& header,
                          TFirstDirHeader& first) {
    TAggHeaderBytes headerBytes{};
    if (fileSize < AggHeaderSize || !file.Seek(0) ||
        !file.Read(headerBytes.data(), headerBytes.size())) {
        return false;
    }
    // Filled before the directory offset is checked, so a false return can leave header set;
    // LoadDirectory discards it then.
    header = DecodeAggHeader(headerBytes.data());
    const TFileOffset dirOffset = header.DirOffset;
    TFirstDirHeaderBytes firstBytes{};
    if (dirOffset < 0 || dirOffset + FirstDirHeaderSize > fileSize || !file.Seek(dirOffset) ||
        !file.Read(firstBytes.data(), firstBytes.size())) {
        return false;
    }
    first = DecodeFirstDirHeader(firstBytes.data());
    return true;
}

bool ReadChunkChain(TBinaryFile& file, TFileOffset fileSize, TFileOffset dirOffset,
                    const TFirstDirHeader& first, TDirectoryChain& chain) {
    chain = {};
    // The first chunk's UsedBytes includes the entry count, which is subtracted below; a smaller
    // value would make the span negative. Exactly EntryCountSize means a directory without
    // records.
    if (first.Chunk.UsedBytes < EntryCountSize) {
        return false;
    }
    const TChunkSpan firstSpan{dirOffset, dirOffset + FirstDirHeaderSize,
                               static_cast<TFileOffset>(first.Chunk.UsedBytes) - EntryCountSize};
    if (firstSpan.Payload + firstSpan.Used > fileSize) {
        return false;
    }
    chain.Chunks[0] = firstSpan;
    chain.Count = 1;
    chain.DirectoryBytes = firstSpan.Used;
    for (TFileOffset next = first.Chunk.NextChunk; next != 0;) {
        // Tested before anything is stored, so the indexes below stay inside the arrays, and a
        // chain that leads back to itself ends here.
        if (chain.Count == MaxDirChunks || next < 0 || next + ChunkHeaderSize > fileSize) {
            return false;
        }
        TChunkHeaderBytes bytes{};
        if (!file.Seek(next) || !file.Read(bytes.data(), bytes.size())) {
            return false;
        }
        const TChunkHeader header = DecodeChunkHeader(bytes.data());
        const TFileOffset payload = next + ChunkHeaderSize;
        if (header.UsedBytes < 0 || payload + header.UsedBytes > fileSize) {
            return false;
        }
        // Count is still the old one here: the second chunk goes to Headers[0] and then, as Count
        // rises, to Chunks[1].
        chain.Headers[static_cast<std::size_t>(chain.Count - 1)] = header;
        chain.Chunks[static_cast<std::size_t>(chain.Count++)] = {next, payload, header.UsedBytes};
        chain.DirectoryBytes += header.UsedBytes;
        next = header.NextChunk;
    }
    return true;
}

bool ChunksOverlap(const TDirectoryChain& chain) {
    for (int a = 0; a < chain.Count; ++a) {
        const TChunkSpan& one = chain.Chunks[static_cast<std::size_t>(a)];
        if (one.Start < AggHeaderSize) {
            return true;
        }
        for (int b = a + 1; b < chain.Count; ++b) {
            const TChunkSpan& other = chain.Chunks[static_cast<std::size_t>(b)];
            // Ranges run from a chunk's header up to, not including, the end of its used bytes.
            // Chunks at 100 to 500 and 500 to 700 only touch: 500 < 500 is false, so they don't
            // overlap.
            if (one.Start < other.Payload + other.Used && other.Start < one.Payload + one.Used) {
                return true;
            }
        }
    }
    return false;
}

bool CountFitsDirectory(std::int32_t count, const TDirectoryChain& chain) {
    // The division rounds down, so leftover bytes too few for a smallest entry allow no further
    // one.
    return count >= 0 && count <= chain.DirectoryBytes / SmallestDirectoryEntry;
}

// Expects slots to be empty, as its size is compared with count. Stopping before a slot too many
// also keeps the table within the room that LoadDirectory reserved.
bool ReadRecords(TBinaryFile& file, const TDirectoryChain& chain, std::int32_t count,
                 std::vector<TOCArray>& slots) {
    TDirectoryStream stream(file, chain);
    TEntryRecordBytes recordBytes{};
    std::uint8_t nameBuffer[MaxNameLen];
    while (!stream.AtEnd()) {
        if (static_cast<std::int32_t>(slots.size()) == count) {
            return false; // more records than the count
        }
        // Built in place; on damage the caller discards the table.
        TOCArray& slot = slots.emplace_back();
        slot.RecordPos = static_cast<std::int32_t>(stream.Position());
        bool recordCut = false;
        bool nameCut = false;
        if (!stream.Read(recordBytes.data(), recordBytes.size(), recordCut)) {
            return false;
        }
        slot.Record = DecodeEntryRecord(recordBytes.data());
        const std::int32_t nameLen = slot.Record.NameLen;
        // The length is tested before the read, which keeps the name inside nameBuffer.
        if (nameLen < 1 || nameLen > MaxNameLen ||
            !stream.Read(nameBuffer, static_cast<std::size_t>(nameLen), nameCut) ||
            (recordCut && nameCut)) {
            return false;
        }
        // The name ends at its first NUL and bytes after it are dropped: a NameLen of 10 holding
        // "a.wav" and padding gives 5 characters, and NameLen becomes 6.
        const auto* end = static_cast<const std::uint8_t*>(
            std::memchr(nameBuffer, 0, static_cast<std::size_t>(nameLen)));
        if (end == nullptr) {
            return false; // a name without its NUL
        }
        const std::string stored(reinterpret_cast<const char*>(nameBuffer),
                                 static_cast<std::size_t>(end - nameBuffer));
        // A name that is refused doesn't fail the load: the entry stays in the table, marked, with
        // its stored bytes kept beside it.
        if (!EntryNameText(stored, slot.Name)) {
            slot.Problem = EEntryProblem::UnsafeName;
            slot.StandInBytes = stored;
        }
        // The rebuild writes the name and one NUL; count exactly that.
        slot.Record.NameLen = static_cast<std::int32_t>(stored.size() + 1);
    }
    // Fewer records than the count is damage too.
    return static_cast<std::int32_t>(slots.size()) == count;
}

namespace {

constexpr std::size_t RoomForNewEntries = 1024;

} // namespace

bool TAggArchive::LoadDirectory() {
    assert(InFile.IsOpen() && "LoadDirectory reads from the archive its caller opened");
    Discard();
    // Taken before reading, so that a write while the directory is read counts as a change.
    const TFileStamp stamp = StampOf(AggFileName);
    const auto damaged = [this] {
        Discard();
        Box.Show("Damaged agg file " + AggFileName);
        return false;
    };

    const TFileOffset fileSize = InFile.Size();
    TDirectoryChain chain;
    if (!ReadDirectoryHeaders(InFile, fileSize, AggHeader, FirstDirHeader) ||
        !ReadChunkChain(InFile, fileSize, AggHeader.DirOffset, FirstDirHeader, chain) ||
        ChunksOverlap(chain) || !CountFitsDirectory(FirstDirHeader.EntCount, chain)) {
        return damaged();
    }
    // The count has passed CountFitsDirectory, so the file's own size bounds this allocation. A
    // count of 200 reserves 1224 slots.
    try {
        // With room for the entries of an add, which then moves no slot of the table.
        EntArray.reserve(static_cast<std::size_t>(FirstDirHeader.EntCount) + RoomForNewEntries);
        PreferLargePages(EntArray.data(), EntArray.capacity() * sizeof(TOCArray));
    } catch (const std::bad_alloc&) {
        Discard();
        Box.Show("Unable to allocate memory for EntArray");
        return false;
    }
    if (!ReadRecords(InFile, chain, FirstDirHeader.EntCount, EntArray)) {
        return damaged();
    }
    // Kept for PlanDirectory, which lays the records into these same chunks; copied only once
    // every record has been read.
    DirHeaders = chain.Headers;
    DirChunkCount = chain.Count;
    if (ListsEntries) {
        Lines.Reserve(static_cast<int>(EntArray.size()));
        for (const TOCArray& slot : EntArray) {
            Lines.Add(slot.Name);
        }
    }

    Loaded = true;
    // Runs on the complete table, after the last point where the load can fail, so what it finds
    // in single entries doesn't turn the result into false.
    CheckEntries(fileSize);
    LoadStamp = stamp;
    return true;
}

} // namespace qv
