// The comparison of two archives reads entry data only where the sizes are equal: with every
// size different it never opens the files, which are gone from the disk by then.
#include "workflows/ArchiveDiff.h"
#include "archive/AggArchive.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvtest {
namespace {

// An archive of the sizes, each entry of pattern seed, loaded and then removed from the disk.
struct TGoneArchive {
    TGoneArchive(const TTempFolder& folder, const std::string& name,
                 std::initializer_list<std::size_t> sizes, unsigned seed)
        : Archive(Lines, Log, Box) {
        TArchiveBuilder builder;
        int n = 0;
        for (const std::size_t size : sizes) {
            builder.Add("e" + std::to_string(n++) + ".wav", PatternBytes(size, seed));
        }
        builder.WriteTo(folder.File(name));
        EXPECT_TRUE(Archive.OpenArchive(folder.File(name)));
        std::filesystem::remove(folder.File(name));
    }
    qv::TAggLineList Lines;
    TRecordingLog Log;
    TRecordingBox Box;
    qv::TAggArchive Archive;
};

TEST(ArchiveDiff, EntriesOfOtherSizesAreToldApartWithoutReadingThem) {
    TTempFolder folder;
    TGoneArchive older(folder, "old.agg", {10, 9000, 30}, 1);
    TGoneArchive other(folder, "other.agg", {11, 9001, 31}, 1);
    std::vector<qv::TDifference> differences;
    EXPECT_TRUE(qv::DiffArchives(older.Archive, other.Archive, false, differences));
    EXPECT_TRUE(other.Box.Texts.empty());
    EXPECT_EQ(differences.size(), 3U);

    // Of equal sizes, the bytes must be read: the file is gone.
    TGoneArchive same(folder, "same.agg", {10, 9000, 30}, 2);
    EXPECT_FALSE(qv::DiffArchives(older.Archive, same.Archive, false, differences));
    EXPECT_FALSE(older.Box.Texts.empty() && same.Box.Texts.empty());
}

// Entries of equal size that differ in one byte are changed wherever the byte lies: at the
// start, at the end of the first run of content, among the bytes the second header displaces,
// after it, and at the end of an entry longer than the window the archive is read through.
TEST(ArchiveDiff, EqualSizesDifferingInOneByteAnywhereAreChanged) {
    struct TCase {
        std::size_t Size;
        std::size_t At;
    };
    const TCase cases[] = {{9000, 0},    {9000, 8191}, {9000, 8195},
                           {9000, 8204}, {9000, 8999}, {1500000, 1499999}};
    TTempFolder folder;
    TArchiveBuilder older;
    TArchiveBuilder newer;
    int n = 0;
    for (const TCase& c : cases) {
        const std::string name = "e" + std::to_string(n++) + ".wav";
        TBytes content = PatternBytes(c.Size, 1);
        older.Add(name, content);
        content[c.At] ^= 0xFF;
        newer.Add(name, content);
    }
    older.Add("same.wav", PatternBytes(9000, 2));
    newer.Add("same.wav", PatternBytes(9000, 2));
    older.WriteTo(folder.File("old.agg"));
    newer.WriteTo(folder.File("new.agg"));
    qv::TAggLineList oldLines;
    qv::TAggLineList newLines;
    TRecordingLog log;
    TRecordingBox box;
    qv::TAggArchive a(oldLines, log, box);
    qv::TAggArchive b(newLines, log, box);
    ASSERT_TRUE(a.OpenArchive(folder.File("old.agg")));
    ASSERT_TRUE(b.OpenArchive(folder.File("new.agg")));
    std::vector<qv::TDifference> differences;
    EXPECT_TRUE(qv::DiffArchives(a, b, false, differences));
    std::vector<int> changed;
    for (const qv::TDifference& d : differences) {
        EXPECT_EQ(d.Kind, qv::EDifference::Changed);
        changed.push_back(d.OldSlot);
    }
    EXPECT_EQ(changed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(box.Texts.empty());
}

} // namespace
} // namespace qvtest
