// Rebuilds that fail part way: a work file missing or short, a folder that refuses the new
// file, a full disk, an archive past the 32-bit limit. Each stops with its message and leaves
// the archive byte for byte as it was, with no temporary file beside it.
#include "tests/archive/ArchiveTestKit.h"

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class RebuildFault : public TArchiveTest {
protected:
    void SetUp() override {
        TArchiveBuilder builder;
        for (std::size_t i = 0; i < Names.size(); ++i) {
            builder.Add(Names[i], PatternBytes(Sizes[i], static_cast<unsigned>(i + 1)));
        }
        Original = builder.WriteTo(ArchivePath()).Bytes;
        ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
        ASSERT_TRUE(PrepareWorkFiles());
        Log.Lines.clear();
    }

    // The archive as it was, nothing else beside it but the work folder, and it still loads.
    void ExpectArchiveAsBefore() {
        EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), Original));
        std::set<std::string> beside;
        for (const auto& item : fs::directory_iterator(Temp.Path())) {
            beside.insert(item.path().filename().string());
        }
        EXPECT_EQ(beside, (std::set<std::string>{"sounds.agg", "QVtmp"}))
            << "no temporary file left";
        Box.Texts.clear();
        EXPECT_TRUE(Archive.Reload());
        EXPECT_EQ(LineTexts(), Names);
    }

#ifndef _WIN32
    // Runs the rebuild in a child process that first calls limit(), and gives back what the
    // message box showed there, or a note when the rebuild did not return false.
    std::string RebuildInChild(const std::function<void()>& limit) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            limit();
            std::string report = Archive.RewriteArchive() ? "rebuild returned true" : "";
            for (const std::string& text : Box.Texts) {
                report += text + "\n";
            }
            const ssize_t written = write(pipeEnds[1], report.data(), report.size());
            _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
        }
        close(pipeEnds[1]);
        std::string report;
        char buffer[256];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            report.append(buffer, static_cast<std::size_t>(got));
        }
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        return report;
    }
#endif

    const std::vector<std::string> Names = {"a.wav", "bb.wav", "ccc.wav"};
    const std::vector<std::size_t> Sizes = {100, 20000, 9001};
    TBytes Original;
};

// A work file missing, or shorter than its DataSize where the copy blocks, the single bytes or
// the very first byte end early.
struct TWorkFileCase {
    const char* Name;
    std::string Entry;
    std::int64_t Size; // -1: no work file
    const char* Text;
};

std::ostream& operator<<(std::ostream& out, const TWorkFileCase& c) {
    return out << c.Name;
}

class WorkFileFault : public RebuildFault, public ::testing::WithParamInterface<TWorkFileCase> {};

TEST_P(WorkFileFault, StopsAndLeavesTheArchive) {
    const TWorkFileCase& c = GetParam();
    const std::string path = WorkFolder() + c.Entry;
    if (c.Size < 0) {
        fs::remove(path);
    } else {
        fs::resize_file(path, static_cast<std::uintmax_t>(c.Size));
    }
    EXPECT_FALSE(Archive.RewriteArchive());
    EXPECT_EQ(Box.Texts, std::vector<std::string>{c.Text + path});
    ExpectArchiveAsBefore();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkFileFault,
    ::testing::Values(TWorkFileCase{"FirstMissing", "a.wav", -1, "Cannot open "},
                      TWorkFileCase{"LastMissing", "ccc.wav", -1, "Cannot open "},
                      TWorkFileCase{"EmptyInsteadOf100", "a.wav", 0, "Cannot read "},
                      TWorkFileCase{"ShortInTheCopyBlocks", "bb.wav", 10500, "Cannot read "},
                      TWorkFileCase{"ShortByOneSingleByte", "bb.wav", 19999, "Cannot read "},
                      TWorkFileCase{"ShortByTheLastByte", "ccc.wav", 9000, "Cannot read "}),
    [](const auto& test) { return std::string(test.param.Name); });

#ifndef _WIN32

TEST_F(RebuildFault, ReadOnlyFolderRefusesTheNewArchive) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root; FolderRefusingNewFiles covers this path";
    }
    fs::permissions(Temp.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(Archive.RewriteArchive());
    fs::permissions(Temp.Path(), fs::perms::owner_all);
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Cannot create " + ArchivePath()});
    ExpectArchiveAsBefore();
}

// An archive its owner made read-only is not replaced behind that mark.
TEST_F(RebuildFault, ReadOnlyArchiveIsNotReplaced) {
    fs::permissions(ArchivePath(), fs::perms::owner_read);
    EXPECT_FALSE(Archive.RewriteArchive());
    fs::permissions(ArchivePath(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Cannot create " + ArchivePath()});
    ExpectArchiveAsBefore();
}

// No file can be opened any more, so the temporary file cannot be created: the refusal of a
// read-only folder, for root too.
TEST_F(RebuildFault, FolderRefusingNewFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs files of its own once the limit is set";
#endif
    const std::string report = RebuildInChild([this] {
        // The archive's lock is taken first, as by the command that runs the rebuild.
        ASSERT_TRUE(Archive.LockArchive(ArchivePath(), qv::ELockMode::Exclusive));
        const int lowestFree = dup(0);
        close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    EXPECT_EQ(report, "Cannot create " + ArchivePath() + "\n");
    ExpectArchiveAsBefore();
}

// A full disk, as a file-size limit: the write fails in the headers, in the entry data, or at
// the last byte, which only the flush at the end meets.
class DiskFull : public RebuildFault, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(DiskFull, StopsWithCannotWriteAndLeavesTheArchive) {
    const std::int64_t room =
        GetParam() < 0 ? static_cast<std::int64_t>(Original.size()) - 1 : GetParam();
    const std::string report = RebuildInChild([room] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(room), static_cast<rlim_t>(room)};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(report, "Cannot write " + ArchivePath() + "\n");
    ExpectArchiveAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Room, DiskFull, ::testing::Values(10, 4096, -1), [](const auto& test) {
    return test.param < 0 ? std::string("AllButTheLastByte") : std::to_string(test.param) + "Bytes";
});

#endif

// The size is planned from the table before anything is written: DataSize values alone, with
// no work files behind them, decide. At the limit the rebuild goes on (and stops at the first
// missing work file); one byte more and it is refused.
TEST_F(RebuildFault, ArchivePastThe32BitLimitIsRefusedFirst) {
    for (const std::string& name : Names) {
        fs::remove(WorkFolder() + name);
    }
    const std::int64_t dataStart = Archive.EntArray[0].Record.DataOffset;
    // Streams of a.wav (12 + 100) and bb.wav (12 + 20000 + 12); ccc.wav takes 24 + its size.
    const std::int64_t rest = 0x7FFFFFFF - dataStart - 112 - 20024 - 24;
    Archive.EntArray[2].Record.DataSize = static_cast<std::uint32_t>(rest);
    EXPECT_FALSE(Archive.RewriteArchive());
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Cannot open " + WorkFolder() + "a.wav"});
    ExpectArchiveAsBefore();

    Log.Lines.clear();
    Box.Texts.clear();
    Archive.EntArray[2].Record.DataSize = static_cast<std::uint32_t>(rest + 1);
    EXPECT_FALSE(Archive.RewriteArchive());
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Archive too large " + ArchivePath()});
    EXPECT_TRUE(Log.Lines.empty()) << "nothing written";
    ExpectArchiveAsBefore();
}

// The new archive takes the old one's permission bits, not those of a fresh temporary file.
TEST_F(RebuildFault, SuccessKeepsThePermissionBits) {
    const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    fs::permissions(ArchivePath(), bits);
    ASSERT_TRUE(Archive.RewriteArchive());
    EXPECT_EQ(fs::status(ArchivePath()).permissions() & fs::perms::mask, bits);
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), Original));
}

// A rebuild that was killed leaves its temporary file beside the archive; the next rebuild
// removes it, and nothing that merely looks like one.
TEST_F(RebuildFault, NextRebuildRemovesWhatAKilledOneLeft) {
    const std::string stale = ArchivePath() + ".qvnew-123-4-0";
    const std::vector<std::string> kept = {ArchivePath() + ".qvnew-notes",
                                           ArchivePath() + ".qvnew-1-2",
                                           Temp.File("other.agg.qvnew-123-4-0x")};
    for (const std::string& path : kept) {
        WriteBytes(path, {'k'});
    }
    WriteBytes(stale, {'s'});
    fs::create_directory(ArchivePath() + ".qvnew-9-9-9");
    ASSERT_TRUE(Archive.RewriteArchive());
    EXPECT_FALSE(fs::exists(stale));
    for (const std::string& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::is_directory(ArchivePath() + ".qvnew-9-9-9"));
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), Original));
}

} // namespace
} // namespace qvtest
