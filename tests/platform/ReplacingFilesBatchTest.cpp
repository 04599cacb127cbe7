// A batch of replacing files larger than the descriptors the process may keep open for their
// syncs: the files past that limit are synced by name, and every one ends up in place, whole,
// with the mode it should have (the old file's over one, what the umask gives a new one) and no
// temporary file beside it.
#include "platform/FolderHandle.h"
#include "platform/ReplacingFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Lowers the soft limit of open descriptors for the test's time.
class TDescriptorLimit {
public:
    explicit TDescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit lowered = Saved;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
    TDescriptorLimit(const TDescriptorLimit&) = delete;
    TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;

private:
    rlimit Saved{};
};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ReplacingFilesBatch, MoreFilesThanMayStayOpenAreAllPutInPlace) {
    TTempFolder folder;
    const mode_t mask = ::umask(022);
    constexpr int Files = 200; // over and above the 64 descriptors kept under a limit of 256
    for (int i = 0; i < Files; i += 3) {
        const std::string old = folder.File("f" + std::to_string(i));
        WriteBytes(old, PatternBytes(10, 1));
        fs::permissions(old, fs::perms(0640));
    }
    {
        const TDescriptorLimit limit(256);
        qv::TFolderHandle handle;
        ASSERT_TRUE(handle.Open(folder.Path().string()));
        qv::TReplacingFiles files(handle, qv::TReplacingFiles::EFolder::Users);
        qv::TBinaryFile out;
        for (int i = 0; i < Files; ++i) {
            const TBytes content = PatternBytes(100 + static_cast<std::size_t>(i), 7);
            ASSERT_TRUE(files.Start("f" + std::to_string(i), out)) << i;
            ASSERT_TRUE(out.Write(content.data(), content.size()));
            ASSERT_TRUE(files.Finish(out)) << i;
        }
        const qv::TReplacingFiles::TCommitted committed = files.Commit();
        EXPECT_FALSE(committed.Stopped);
        EXPECT_TRUE(committed.Failed.empty());
    }
    ::umask(mask);
    for (int i = 0; i < Files; ++i) {
        const std::string path = folder.File("f" + std::to_string(i));
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadBytes(path), PatternBytes(100 + static_cast<std::size_t>(i), 7));
        EXPECT_EQ(ModeOf(path), i % 3 == 0 ? 0640U : 0644U);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}),
              Files);
}

} // namespace
} // namespace qvtest
