// The steps of LoadDirectory, each on its own: the headers, the chain of directory chunks, the
// check that the chunks share no bytes, and the records. Every step trusts no number of the
// file; each returns false (or, for the overlap, true) for damage, and the loader then shows
// one message for the archive.
#pragma once

#include "archive/AggFormat.h"
#include "archive/EntryTable.h"
#include "platform/BinaryFile.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// One directory chunk as the loader found it.
struct TChunkSpan {
    TFileOffset Start = 0;   // file offset of its header
    TFileOffset Payload = 0; // file offset of its first directory byte
    TFileOffset Used = 0;    // directory bytes in it (the entry count not counted)
};

// The directory chunks in chain order; Headers holds those of chunks 2 to Count.
struct TDirectoryChain {
    std::array<TChunkSpan, MaxDirChunks> Chunks{};
    std::array<TChunkHeader, MaxDirChunks - 1> Headers{};
    int Count = 0;
    TFileOffset DirectoryBytes = 0;
};

// Reads the archive header and the first directory chunk's header with the entry count.
bool ReadDirectoryHeaders(TBinaryFile& file, TFileOffset fileSize, TAggHeader& header,
                          TFirstDirHeader& first);
// Follows the chain from the first chunk at dirOffset: every chunk inside the file, at most
// MaxDirChunks of them (a loop among them is longer than that).
bool ReadChunkChain(TBinaryFile& file, TFileOffset fileSize, TFileOffset dirOffset,
                    const TFirstDirHeader& first, TDirectoryChain& chain);
// True when two chunks share bytes, or one reaches into the archive header.
bool ChunksOverlap(const TDirectoryChain& chain);
// True when count entries can be in the directory's bytes: without overlap, a count that
// fits them cannot ask for more slots than the file could describe.
bool CountFitsDirectory(std::int32_t count, const TDirectoryChain& chain);
// Reads the records and names across the chunks into slots, which must end up holding exactly
// count of them; a record and its own name are never both cut.
bool ReadRecords(TBinaryFile& file, const TDirectoryChain& chain, std::int32_t count,
                 std::vector<TOCArray>& slots);

} // namespace qv
