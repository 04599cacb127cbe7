// What the archive tests share: recording stand-ins for the event log and the message box, a
// fixture with an engine over a temporary folder, byte helpers, and the layouts that the
// format prescribes, written out independently of the engine so they can check it.
#pragma once

#include "archive/AggArchive.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// Appends little-endian words, chunk headers, records and names.
struct TByteWriter {
    void Put32(std::uint32_t value);
    void Header(std::int64_t next, std::int64_t used, std::int64_t size);
    void Record(std::int32_t nameLen, std::uint32_t dataSize, std::int32_t timeStamp,
                std::uint32_t reserved1, std::uint32_t reserved2, std::int32_t dataOffset);
    // The name's characters and one NUL.
    void Name(const std::string& name);
    void Raw(const TBytes& bytes, std::size_t from = 0, std::size_t to = SIZE_MAX);
    std::size_t Size() const { return Bytes.size(); }

    TBytes Bytes;
};

std::uint32_t Le32(const TBytes& bytes, std::size_t at);
void Patch32(TBytes& bytes, std::size_t at, std::uint32_t value);

// An entry's data stream as the format lays it out: up to 8204 bytes one chunk; from 8205 on
// a first chunk of 8192 bytes, the second header in place of content bytes 8192 to 8203, and
// those 12 bytes after the content.
TBytes ExpectedStream(std::int32_t dataOffset, const TBytes& content);

// Equal bytes, or where they first differ (vectors of thousands of bytes print badly).
::testing::AssertionResult SameBytes(const TBytes& got, const TBytes& want);
::testing::AssertionResult FileHolds(const std::string& path, const TBytes& want);

// Every file and folder below root, as relative paths with '/'.
std::set<std::string> FilesUnder(const std::string& root);

// A directory read the way the rebuild must write it: a chain of chunks from offset 28, each
// holding whole records and names only. Adds a test failure for anything else.
struct TParsedRecord {
    std::string Name;
    std::uint32_t DataSize = 0;
    std::int32_t DataOffset = 0;
};
struct TParsedChunk {
    std::int64_t Offset = 0;
    qv::TChunkHeader Header;
    std::vector<TParsedRecord> Records;
};
struct TParsedDirectory {
    std::int32_t EntCount = 0;
    std::vector<TParsedChunk> Chunks;
    std::int64_t End = 0; // where the last chunk's used bytes end: DataStart
    std::vector<TParsedRecord> Records() const;
};
TParsedDirectory ParseWholeRecordDirectory(const TBytes& bytes);

// A fresh temporary folder and an engine over an in-memory AGG list.
class TArchiveTest : public ::testing::Test {
protected:
    std::string ArchivePath() const { return Temp.File("sounds.agg"); }
    std::string WorkFolder() const { return Temp.Prefix() + "QVtmp/"; }

    // Writes bytes as the archive file and opens it.
    bool OpenBytes(const TBytes& bytes);
    // Selects every AGG-list line and extracts into prefix, a folder created first.
    bool ExtractAllTo(const std::string& prefix);
    // Extracts every entry into the work folder and makes it TmpDir, as a rebuild expects.
    bool PrepareWorkFiles();
    // Makes prefix (a folder path with a trailing separator) the archive's work folder, opened
    // and locked as the work folder's preparation does; the folder is made when missing.
    bool UseWorkFolder(const std::string& prefix);
    std::vector<std::string> LineTexts() const;

    TTempFolder Temp;
    qv::TAggLineList Lines;
    TRecordingLog Log;
    TRecordingBox Box;
    qv::TAggArchive Archive{Lines, Log, Box};
};

} // namespace qvtest
