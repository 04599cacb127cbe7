/*
 * Builds and checks archive bytes for the tests, and drives the fixture's engine over a temporary
 * folder. On the byte side, a writer appends words that a matching reader takes back, and the
 * expected stream layout and the directory parser rest on these two rather than on the engine's
 * own reading and writing. Malformed input is reported as a test failure with a partial or zero
 * result, so callers have to look at the test's failure state before they rely on what came back.
 * On the fixture side, an archive must be open before its entries are extracted, and the work
 * folder must be in use before it is filled for a rebuild.
 */
#include "tests/archive/ArchiveTestKit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qvtest {

namespace fs = std::filesystem;

void TByteWriter::Put32(std::uint32_t value) {
    // Lowest byte first, whatever the host's byte order: 8204 (0x200C) becomes 0C 20 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        Bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void TByteWriter::Header(std::int64_t next, std::int64_t used, std::int64_t size) {
    // The casts keep the low 32 bits, so a negative value goes out as its two's complement word.
    Put32(static_cast<std::uint32_t>(next));
    Put32(static_cast<std::uint32_t>(used));
    Put32(static_cast<std::uint32_t>(size));
}

void TByteWriter::Record(std::int32_t nameLen, std::uint32_t dataSize, std::int32_t timeStamp,
                         std::uint32_t reserved1, std::uint32_t reserved2,
                         std::int32_t dataOffset) {
    // Six words make the 24 fixed bytes of a record, with the data size at byte 4 and the data
    // offset at byte 20. The name is appended separately, and nameLen is written as given, so it
    // has to count the closing NUL itself.
    Put32(static_cast<std::uint32_t>(nameLen));
    Put32(dataSize);
    Put32(static_cast<std::uint32_t>(timeStamp));
    Put32(reserved1);
    Put32(reserved2);
    Put32(static_cast<std::uint32_t>(dataOffset));
}

void TByteWriter::Name(const std::string& name) {
    Bytes.insert(Bytes.end(), name.begin(), name.end());
    Bytes.push_back(0);
}

void TByteWriter::Raw(const TBytes& bytes, std::size_t from, std::size_t to) {
    // Clamping lets the default end mean "to the last byte". from is not clamped and must not lie
    // beyond the resulting end.
    to = std::min(to, bytes.size());
    Bytes.insert(Bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

std::uint32_t Le32(const TBytes& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        ADD_FAILURE() << "no word at " << at << " in " << bytes.size() << " bytes";
        return 0;
    }
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign
    // bit of an int.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void Patch32(TBytes& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        // at() throws when the word would run past the end, so a patch cannot lengthen the bytes.
        bytes.at(at + k) = static_cast<std::uint8_t>(value >> (8 * k));
    }
}

TBytes ExpectedStream(std::int32_t dataOffset, const TBytes& content) {
    const auto size = static_cast<std::int64_t>(content.size());
    TByteWriter out;
    if (size <= 8204) {
        out.Header(0, size, size);
        out.Raw(content);
        return out.Bytes;
    }
    // The second header stands 12 + 8192 = 8204 bytes after the stream's start, and its position
    // is stored relative to the file, hence dataOffset.
    out.Header(static_cast<std::int64_t>(dataOffset) + 8204, 8192, 8192);
    out.Raw(content, 0, 8192);
    // For 8205 bytes of content this header says 13: the one byte from 8204 on, then the 12 bytes
    // that the header displaced.
    out.Header(0, size - 8192, size - 8192);
    out.Raw(content, 8204);
    out.Raw(content, 8192, 8204);
    return out.Bytes;
}

::testing::AssertionResult SameBytes(const TBytes& got, const TBytes& want) {
    // Only the common length is compared, because mismatch would otherwise read past the shorter
    // vector.
    const std::size_t common = std::min(got.size(), want.size());
    const auto diff =
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common), want.begin());
    if (got.size() == want.size() && diff.first == got.end()) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << got.size() << " bytes where " << want.size() << " were wanted";
    // When one vector is just the beginning of the other there is no differing byte to show, and
    // the sizes alone explain the failure.
    if (diff.first != got.begin() + static_cast<std::ptrdiff_t>(common)) {
        const auto at = diff.first - got.begin();
        failure << "; first difference at offset " << at << ": " << int(*diff.first)
                << " instead of " << int(*diff.second);
    }
    return failure;
}

::testing::AssertionResult FileHolds(const std::string& path, const TBytes& want) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return ::testing::AssertionFailure() << "no file " << path;
    }
    ::testing::AssertionResult same = SameBytes(ReadBytes(path), want);
    if (!same) {
        same << " in " << path;
    }
    return same;
}

std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> found;
    std::error_code ec;
    // A root that cannot be opened gives an empty set, and an error on the way ends the walk with
    // the names found so far.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        found.insert(fs::relative(it->path(), root).generic_string());
    }
    return found;
}

std::vector<TParsedRecord> TParsedDirectory::Records() const {
    std::vector<TParsedRecord> all;
    for (const TParsedChunk& chunk : Chunks) {
        all.insert(all.end(), chunk.Records.begin(), chunk.Records.end());
    }
    return all;
}

TParsedDirectory ParseWholeRecordDirectory(const TBytes& bytes) {
    TParsedDirectory dir;
    // 44 bytes is the smallest archive: 28 before the first chunk, 12 for its header and 4 for the
    // entry count.
    if (bytes.size() < 44) {
        ADD_FAILURE() << "an archive of " << bytes.size() << " bytes";
        return dir;
    }
    EXPECT_EQ(Le32(bytes, 24), 28u) << "DirOffset";
    std::int64_t position = 28;
    for (;;) {
        // The limit also ends a chain that loops back on itself, since the next position is
        // followed even when it is not the expected one.
        if (dir.Chunks.size() == 15) {
            ADD_FAILURE() << "more than 15 directory chunks";
            return dir;
        }
        if (position < 0 || position + 12 > static_cast<std::int64_t>(bytes.size())) {
            ADD_FAILURE() << "chunk header at " << position << " outside the file";
            return dir;
        }
        TParsedChunk chunk;
        chunk.Offset = position;
        chunk.Header.NextChunk = static_cast<std::int32_t>(Le32(bytes, position));
        chunk.Header.UsedBytes = static_cast<std::int32_t>(Le32(bytes, position + 4));
        chunk.Header.ChunkSize = static_cast<std::int32_t>(Le32(bytes, position + 8));
        std::int64_t at = position + 12;
        // UsedBytes counts from behind the header, and in the first chunk it includes the entry
        // count: an empty archive has 4 used bytes and ends at 28 + 12 + 4 = 44.
        const std::int64_t end = at + chunk.Header.UsedBytes;
        if (chunk.Header.UsedBytes < 0 || end > static_cast<std::int64_t>(bytes.size())) {
            ADD_FAILURE() << "used bytes of the chunk at " << position << " outside the file";
            return dir;
        }
        EXPECT_LE(chunk.Header.UsedBytes, chunk.Header.ChunkSize)
            << "chunk at " << position << " holds more than its capacity";
        if (dir.Chunks.empty()) {
            if (chunk.Header.UsedBytes < 4) {
                ADD_FAILURE() << "first chunk without room for the entry count";
                return dir;
            }
            dir.EntCount = static_cast<std::int32_t>(Le32(bytes, at));
            at += 4;
        }
        while (at < end) {
            // The fixed part must fit before any of its words is read; a record carried over into
            // the next chunk fails here or at the name check below.
            if (at + 24 > end) {
                ADD_FAILURE() << "record cut at the end of the chunk at " << position;
                return dir;
            }
            const auto nameLen = static_cast<std::int32_t>(Le32(bytes, at));
            TParsedRecord record;
            record.DataSize = Le32(bytes, at + 4);
            record.DataOffset = static_cast<std::int32_t>(Le32(bytes, at + 20));
            // The length includes the NUL, so 80 allows 79 characters. This check has to come
            // before the name's bytes are touched.
            if (nameLen < 1 || nameLen > 80 || at + 24 + nameLen > end) {
                ADD_FAILURE() << "name of " << nameLen << " bytes cut or out of bounds at " << at;
                return dir;
            }
            const auto* name = reinterpret_cast<const char*>(bytes.data() + at + 24);
            record.Name.assign(name, static_cast<std::size_t>(nameLen - 1));
            EXPECT_EQ(std::strlen(record.Name.c_str()), record.Name.size()) << "NUL in a name";
            EXPECT_EQ(bytes[at + 24 + nameLen - 1], 0) << "name without its NUL at " << at;
            chunk.Records.push_back(record);
            at += 24 + nameLen;
        }
        // A chunk is kept only once all its records have been read, so after an early return the
        // one that failed is absent.
        dir.Chunks.push_back(chunk);
        dir.End = end;
        if (chunk.Header.NextChunk == 0) {
            return dir;
        }
        EXPECT_EQ(chunk.Header.NextChunk, end) << "chunks follow one another without gaps";
        position = chunk.Header.NextChunk;
    }
}

bool TArchiveTest::OpenBytes(const TBytes& bytes) {
    WriteBytes(ArchivePath(), bytes);
    return Archive.OpenArchive(ArchivePath());
}

bool TArchiveTest::ExtractAllTo(const std::string& prefix) {
    fs::create_directories(prefix);
    for (int i = 0; i < Lines.Count(); ++i) {
        Lines.SetSelected(i, true);
    }
    return Archive.OpenAndExtractSelected(prefix);
}

bool TArchiveTest::PrepareWorkFiles() {
    // The folder is opened first; if that fails, nothing is extracted.
    return UseWorkFolder(WorkFolder()) && ExtractAllTo(WorkFolder());
}

bool TArchiveTest::UseWorkFolder(const std::string& prefix) {
    bool created = false;
    // The last character is dropped unchecked, so prefix must end in its separator. TmpDir keeps
    // the separator and is set only once the folder is ready.
    const std::string path = prefix.substr(0, prefix.size() - 1);
    if (Archive.WorkFolder.OpenPrivate(path, created) != qv::TFolderHandle::EPrivate::Ready) {
        ADD_FAILURE() << "cannot open the work folder " << path;
        return false;
    }
    Archive.TmpDir = prefix;
    return true;
}

std::vector<std::string> TArchiveTest::LineTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < Lines.Count(); ++i) {
        texts.push_back(Lines.Text(i));
    }
    return texts;
}

} // namespace qvtest
