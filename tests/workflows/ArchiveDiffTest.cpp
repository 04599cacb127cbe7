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

} // namespace
} // namespace qvtest
