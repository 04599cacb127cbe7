// The real qvagg under the conditions of a shared machine: closed standard streams, a lock held by
// another run, another program's write right before the rename, work folders that are links or
// belong to others, owners and modes, hard links, files that are no regular files, killed and
// limited extractions, sizes past the format's limit, names with control bytes.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

// An archive of three entries in a folder of its own, and WAV files in another.
class Safety : public TArchiveFolders {
protected:
    Safety() {
        Builder.Add("a.wav", PatternBytes(1500, 1)).TimeStamp = 100;
        Builder.Add("b.wav", PatternBytes(9100, 2)).TimeStamp = 200;
        Builder.Add("c.wav", PatternBytes(300, 3)).TimeStamp = 300;
        Before = Builder.WriteTo(Archive).Bytes;
    }

    // The archive's entries as a fresh engine reads them.
    std::vector<TEntryView> Entries() const { return ReadArchive(Archive).Entries; }

    void ExpectUntouched(const TQvaggResult& run) const {
        EXPECT_EQ(run.Signal, 0);
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(ReadBytes(Archive), Before);
        EXPECT_EQ(LeftOvers(Folder, {"x.agg"}), TStrings{});
    }

    TSeedTrace SeedTrace;
    TArchiveBuilder Builder;
    TBytes Before;
};

TEST_F(Safety, ClosedStandardStreamsNeverReceiveTheArchive) {
    TQvaggLimits closed;
    closed.ClosedStandardStreams = true;
    const TBytes content = PatternBytes(2000, 9);
    const TQvaggResult run = RunQvagg({"replace", Archive, Wav("a.wav", content)}, closed);
    EXPECT_EQ(run.Status, 0);
    const std::vector<TEntryView> after = Entries();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].Content, content);
    EXPECT_EQ(after[1].Content, Builder.Entries[1].Content);
    EXPECT_EQ(RunQvagg({"verify", Archive}).Status, 0);
    EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak"}), TStrings{});
}

TEST_F(Safety, LockOfAnotherRunIsWaitedForThenRefused) {
    {
        const THeldLock reading(Archive, LOCK_SH);
        // Readers share the archive; a rewrite waits and then refuses with nothing done.
        EXPECT_EQ(RunQvagg({"list", Archive}).Status, 0);
        const TQvaggResult repack = RunQvagg({"repack", Archive});
        EXPECT_TRUE(HasLine(repack.Err, Message("Archive in use " + Archive))) << repack.Err;
        EXPECT_FALSE(HasLine(repack.Err, "Creating a.wav")) << repack.Err;
        ExpectUntouched(repack);
    }
    const THeldLock writing(Archive, LOCK_EX);
    const TQvaggResult list = RunQvagg({"list", Archive});
    EXPECT_EQ(list.Status, 1);
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(list.Err, Message("Archive in use " + Archive) + "\n");
}

// A run that waited for the lock while the one before renamed a new archive over the path
// works on the new archive, not on the old file it first opened.
TEST_F(Safety, RunThatWaitedWorksOnTheArchiveTheRunBeforeWrote) {
    const TBytes first = PatternBytes(700, 21);
    const TBytes second = PatternBytes(800, 22);
    const std::string firstWav = Wav("a.wav", first);
    fs::create_directory(WavFolder + "/2");
    const std::string secondWav = WavFolder + "/2/c.wav";
    WriteBytes(secondWav, second);
    std::optional<TQvaggProcess> waiting;
    bool reached = false;
    const TQvaggResult run = RunQvaggStopped(
        {"replace", Archive, firstWav}, TStopPoint{"Writing agg headers", {}, {}},
        [&](const std::string&) {
            waiting.emplace(TStrings{"replace", Archive, secondWav});
            // Once it holds the archive open it is waiting for the lock.
            const fs::path fds = "/proc/" + std::to_string(waiting->Pid()) + "/fd";
            for (bool open = false; !open;) {
                std::error_code ec;
                for (const auto& fd : fs::directory_iterator(fds, ec)) {
                    std::error_code linkError;
                    open = open || fs::read_symlink(fd.path(), linkError) == Archive;
                }
                if (ec) {
                    ADD_FAILURE() << "the second run ended before it waited";
                    break;
                }
            }
            return false;
        },
        reached);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(run.Status, 0) << run.Err;
    const TQvaggResult after = waiting->Finish();
    EXPECT_EQ(after.Status, 0) << after.Err;
    const std::vector<TEntryView> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Content, first);
    EXPECT_EQ(entries[2].Content, second);
}

// Two archives in one folder share its work folder: while a command works in it, a command on
// the other archive waits and then refuses, with nothing of the first one's touched.
TEST_F(Safety, WorkFolderIsTakenByOneCommandAtATime) {
    const std::string second = Folder + "/y.agg";
    const TBytes secondBefore = Builder.WriteTo(second).Bytes;
    const TBytes content = PatternBytes(600, 31);
    TQvaggResult other;
    bool reached = false;
    const TQvaggResult run = RunQvaggStopped(
        OnRoad(ERoad::WorkFolder, {"replace", Archive, Wav("a.wav", content)}),
        TStopPoint{"Writing agg headers", {}, {}},
        [&](const std::string&) {
            other = RunQvagg(OnRoad(ERoad::WorkFolder, {"repack", second}));
            return false;
        },
        reached);
    ASSERT_TRUE(reached);
    EXPECT_EQ(other.Status, 1);
    EXPECT_EQ(other.Err, Message("Work folder in use " + Folder + "/QVtmp") + "\n");
    EXPECT_EQ(ReadBytes(second), secondBefore);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Entries()[0].Content, content);
    EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak", "y.agg"}), TStrings{});
}

// Another program writes the archive, or renames another file over it, while the new archive
// is synced: its file is kept, and the command says why.
class ChangedWhileSynced : public Safety, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangedWhileSynced, IsNotOverwritten) {
    const bool renamed = GetParam();
    const TBytes theirs = PatternBytes(Before.size(), 77);
    bool reached = false;
    const TQvaggResult run = RunQvaggStopped(
        {"repack", Archive}, TStopPoint{{}, "x.agg.qvnew-", {}},
        [&](const std::string&) {
            if (renamed) {
                WriteBytes(Folder + "/theirs", theirs);
                fs::rename(Folder + "/theirs", Archive);
            } else {
                WriteBytes(Archive, theirs);
            }
            return false;
        },
        reached);
    ASSERT_TRUE(reached);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasMessage(run.Err, "Archive changed on disk " + Archive)) << run.Err;
    EXPECT_EQ(ReadBytes(Archive), theirs);
    EXPECT_EQ(LeftOvers(Folder, {"x.agg"}), TStrings{});
}

INSTANTIATE_TEST_SUITE_P(Ways, ChangedWhileSynced, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Renamed" : "InPlace"; });

// Work folders that another user could change under the command, or that lead elsewhere.
enum class EUnsafe { LinkToFolder, WritableByOthers, OwnedByOther };

class UnsafeWorkFolder : public Safety, public ::testing::WithParamInterface<EUnsafe> {};

TEST_P(UnsafeWorkFolder, IsRefusedAndNothingTouched) {
    const std::string work = Folder + "/QVtmp";
    const std::string elsewhere = Temp.File("elsewhere");
    fs::create_directory(elsewhere);
    WriteBytes(elsewhere + "/a.wav", {1, 2, 3});
    switch (GetParam()) {
    case EUnsafe::LinkToFolder:
        fs::create_directory_symlink(elsewhere, work);
        break;
    case EUnsafe::WritableByOthers:
        fs::create_directory(work);
        fs::permissions(work, fs::perms::all);
        break;
    case EUnsafe::OwnedByOther:
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to hand a folder to another user";
        }
        fs::create_directory(work);
        GiveToOtherUser(work);
        break;
    }
    const TQvaggResult run = RunQvagg(
        OnRoad(ERoad::WorkFolder, {"replace", Archive, Wav("b.wav", PatternBytes(50, 4))}));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Unsafe work folder " + work) + "\n");
    EXPECT_EQ(ReadBytes(Archive), Before);
    EXPECT_EQ(FolderListing(elsewhere), TStrings{"a.wav"});
    EXPECT_EQ(ReadBytes(elsewhere + "/a.wav"), (TBytes{1, 2, 3}));
    if (GetParam() != EUnsafe::LinkToFolder) {
        EXPECT_EQ(FolderListing(work), TStrings{});
    }
}

std::string UnsafeName(const ::testing::TestParamInfo<EUnsafe>& info) {
    static const char* const Names[] = {"LinkToFolder", "WritableByOthers", "OwnedByOther"};
    return Names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnsafeWorkFolder,
                         ::testing::Values(EUnsafe::LinkToFolder, EUnsafe::WritableByOthers,
                                           EUnsafe::OwnedByOther),
                         UnsafeName);

// A hard link named like an entry in a work folder from before: the entry's work file takes
// its place, the file it shares its content with is never written.
TEST_F(Safety, HardLinkInTheWorkFolderIsNotWrittenThrough) {
    const std::string work = Folder + "/QVtmp";
    fs::create_directory(work);
    const std::string outside = Temp.File("private");
    WriteBytes(outside, {9, 9, 9});
    fs::create_hard_link(outside, work + "/c.wav");
    const TBytes content = PatternBytes(40, 5);
    const TQvaggResult run = RunQvagg({"replace", Archive, Wav("c.wav", content)});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(outside), (TBytes{9, 9, 9}));
    EXPECT_EQ(Entries()[2].Content, content);
}

// While a command runs, what it wrote is private: the work folder, its files and the new
// archive; the new archive gets the archive's mode only when it is complete.
TEST_F(Safety, TemporaryFilesArePrivateUntilComplete) {
    fs::permissions(Archive, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    ::umask(022);
    bool reached = false;
    const TQvaggResult run = RunQvaggStopped(
        OnRoad(ERoad::WorkFolder, {"repack", Archive}), TStopPoint{"Packing c.wav", {}, {}},
        [&](const std::string&) {
            const auto mode = [](const fs::path& path) {
                return fs::symlink_status(path).permissions() & fs::perms::mask;
            };
            for (const auto& item : fs::directory_iterator(Folder)) {
                const std::string name = item.path().filename().string();
                if (name.rfind("x.agg.qvnew-", 0) == 0) {
                    EXPECT_EQ(mode(item.path()), fs::perms::owner_read | fs::perms::owner_write);
                }
            }
            EXPECT_EQ(mode(Folder + "/QVtmp"), fs::perms::owner_all);
            for (const auto& item : fs::directory_iterator(Folder + "/QVtmp")) {
                EXPECT_EQ(mode(item.path()), fs::perms::owner_read | fs::perms::owner_write)
                    << item.path();
            }
            return false;
        },
        reached);
    ASSERT_TRUE(reached);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(fs::status(Archive).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// Owners and modes across a rewrite, where root rewrites another user's archive, and where a
// user rewrites an archive of root's that they may write through its group.
struct TOwnerCase {
    const char* Name;
    bool AsOtherUser;
    unsigned ArchiveOwner; // 0: root, else the other user
    unsigned ArchiveGroup;
    unsigned Mode;
    int Status;
    unsigned OwnerAfter;
    unsigned ModeAfter;
};

class Owner : public Safety, public ::testing::WithParamInterface<TOwnerCase> {};

TEST_P(Owner, IsKeptOrTheSetBitsGo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to users";
    }
    const TOwnerCase& c = GetParam();
    const unsigned other = OtherUserId();
    const auto id = [&](unsigned who) { return who == 0 ? 0u : other; };
    GiveToOtherUser(Temp.Path().string());
    fs::permissions(Temp.Path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    ASSERT_EQ(::chown(Archive.c_str(), id(c.ArchiveOwner), id(c.ArchiveGroup)), 0);
    ASSERT_EQ(::chmod(Archive.c_str(), c.Mode), 0);
    TQvaggLimits limits;
    limits.AsOtherUser = c.AsOtherUser;
    const TQvaggResult run = RunQvagg({"repack", Archive}, limits);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    struct stat after {};
    ASSERT_EQ(::stat(Archive.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, id(c.OwnerAfter));
    EXPECT_EQ(after.st_mode & 07777, c.ModeAfter);
    if (c.Status == 1) {
        EXPECT_TRUE(HasMessage(run.Err, "Cannot create " + Archive)) << run.Err;
        EXPECT_EQ(ReadBytes(Archive), Before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Owner,
    ::testing::Values(
        TOwnerCase{"RootKeepsTheUsersOwnerAndMode", false, 1, 1, 0640, 0, 1, 0640},
        TOwnerCase{"RootKeepsTheSetBitsOfTheUsersFile", false, 1, 1, 06755, 0, 1, 06755},
        TOwnerCase{"UserWhoMayNotWriteIsRefused", true, 0, 0, 0644, 1, 0, 0644},
        TOwnerCase{"UserThroughTheGroupLosesSetUser", true, 0, 1, 06775, 0, 1, 02775}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Safety, ArchiveWithHardLinksIsRefused) {
    const std::string other = Temp.File("same.agg");
    fs::create_hard_link(Archive, other);
    const TQvaggResult run = RunQvagg({"repack", Archive});
    EXPECT_EQ(run.Err, Message("Archive has hard links " + Archive) + "\n");
    ExpectUntouched(run);
    EXPECT_EQ(ReadBytes(other), Before);
}

// Only regular files are read: whatever else stands at a path is refused at once, before
// anything is extracted, and never blocks the command.
struct TOddCase {
    const char* Name;
    const char* Command;
    bool AsWav;       // else as the archive
    const char* Path; // empty: a FIFO in the test's folder; "folder": a folder there
};

class OddFile : public Safety, public ::testing::WithParamInterface<TOddCase> {};

TEST_P(OddFile, IsNotARegularFile) {
    const TOddCase& c = GetParam();
    std::string path = c.Path;
    if (path.empty()) {
        path = WavFolder + "/odd.wav";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (path == "folder") {
        path = WavFolder + "/odd.wav";
        fs::create_directory(path);
    }
    const TStrings args = c.AsWav ? TStrings{c.Command, Archive, path} : TStrings{c.Command, path};
    // A run that blocks on the FIFO is ended long after any answer would have come.
    const TQvaggResult run = RunQvaggWithin(args, std::chrono::seconds(20));
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Not a regular file " + path) + "\n");
    EXPECT_EQ(ReadBytes(Archive), Before);
    EXPECT_EQ(LeftOvers(Folder, {"x.agg"}), TStrings{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFile,
    ::testing::Values(TOddCase{"ListOfAFifo", "list", false, ""},
                      TOddCase{"VerifyOfAFifo", "verify", false, ""},
                      TOddCase{"RepackOfAFifo", "repack", false, ""},
                      TOddCase{"ReplaceByAFifo", "replace", true, ""},
                      TOddCase{"ReplaceByDevZero", "replace", true, "/dev/zero"},
                      TOddCase{"ReplaceByDevNull", "replace", true, "/dev/null"},
                      TOddCase{"ReplaceByProcFile", "replace", true, "/proc/self/status"},
                      TOddCase{"AddOfAFolder", "add", true, "folder"}),
    [](const auto& info) { return std::string(info.param.Name); });

// An extraction over the user's files replaces none of them until every new one is whole: a
// kill before the end leaves the old files, and the next run takes away what it left.
TEST_F(Safety, KilledExtractionLeavesTheOldFiles) {
    const std::string out = Temp.File("out");
    fs::create_directory(out);
    const TStrings names = {"a.wav", "b.wav", "c.wav"};
    for (const std::string& name : names) {
        WriteBytes(out + "/" + name, {1, 2});
    }
    bool reached = false;
    const TQvaggResult killed = RunQvaggStopped(
        {"extract", Archive, "--to", out}, TStopPoint{"Creating c.wav", {}, {}},
        [](const std::string&) { return true; }, reached);
    ASSERT_TRUE(reached);
    EXPECT_EQ(killed.Signal, SIGKILL);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadBytes(out + "/" + name), (TBytes{1, 2})) << name;
    }
    const TQvaggResult again = RunQvagg({"extract", Archive, "--to", out});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(FolderListing(out), names);
    EXPECT_EQ(ReadBytes(out + "/b.wav"), Builder.Entries[1].Content);
}

TEST_F(Safety, FileSizeLimitIsReportedNotFatal) {
    const std::string out = Temp.File("out");
    fs::create_directory(out);
    WriteBytes(out + "/b.wav", {1, 2});
    TQvaggLimits limits;
    limits.FileSize = 5000;
    limits.DefaultFileSizeSignal = true;
    const TQvaggResult run = RunQvagg({"extract", Archive, "--to", out}, limits);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, Message("Cannot write " + out + "/b.wav", "File too large")))
        << run.Err;
    EXPECT_EQ(ReadBytes(out + "/b.wav"), (TBytes{1, 2}));
    EXPECT_EQ(ReadBytes(out + "/a.wav"), Builder.Entries[0].Content);
}

// What a killed add left in the work folder is taken away by the next rewrite.
TEST_F(Safety, NextRewriteCleansWhatAKilledAddLeft) {
    bool reached = false;
    const TQvaggResult killed = RunQvaggStopped(
        OnRoad(ERoad::WorkFolder, {"add", Archive, Wav("n.wav", PatternBytes(30000, 6))}),
        TStopPoint{"Adding n.wav", {}, {}}, [](const std::string&) { return true; }, reached);
    ASSERT_TRUE(reached);
    ASSERT_EQ(killed.Signal, SIGKILL);
    EXPECT_EQ(ReadBytes(Archive), Before);
    const TQvaggResult repack = RunQvagg({"repack", Archive});
    EXPECT_EQ(repack.Status, 0) << repack.Err;
    EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak"}), TStrings{});
}

// The 32-bit limit is checked from the sizes before any entry is extracted: of the entries that
// get new content, of the new entries, or (update) of both. The WAV files are sparse: they take
// no room on the disk.
struct TTooLargeCase {
    const char* Command;
    TStrings Files;
    TStrings Warnings; // the lines before the message
    ERoad Road = ERoad::Direct;
};

std::string NameOf(const TTooLargeCase& c) {
    return std::string(c.Command) + (c.Road == ERoad::WorkFolder ? "_WorkFolder" : "");
}

void PrintTo(const TTooLargeCase& c, std::ostream* out) {
    *out << NameOf(c);
}

class TooLarge : public Safety, public ::testing::WithParamInterface<TTooLargeCase> {};

TEST_P(TooLarge, IsRefusedBeforeAnythingIsWritten) {
    const TTooLargeCase& c = GetParam();
    TStrings args = {c.Command, Archive};
    for (const std::string& name : c.Files) {
        const std::string path = WavFolder + "/" + name;
        WriteBytes(path, {});
        fs::resize_file(path, std::uintmax_t{1100} << 20);
        args.push_back(path);
    }
    const TQvaggResult run = RunQvagg(OnRoad(c.Road, args));
    // New entries from files that are no WAV files are warned about first.
    TStrings expected = c.Warnings;
    expected.push_back(Message("Archive too large " + Archive));
    EXPECT_EQ(Lines(run.Err), expected);
    ExpectUntouched(run);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TooLarge,
    ::testing::Values(TTooLargeCase{"replace", {"a.wav", "b.wav"}, {}},
                      TTooLargeCase{"add",
                                    {"big1.wav", "big2.wav"},
                                    {"Not a WAV file big1.wav", "Not a WAV file big2.wav"}},
                      TTooLargeCase{"update", {"a.wav", "big2.wav"}, {"Not a WAV file big2.wav"}},
                      TTooLargeCase{"update",
                                    {"a.wav", "big2.wav"},
                                    {"Not a WAV file big2.wav"},
                                    ERoad::WorkFolder}),
    [](const auto& test) { return NameOf(test.param); });

// Names with control bytes: escaped on a terminal, as stored elsewhere; NUL-ended with -0.
class ControlBytes : public ::testing::Test {
protected:
    ControlBytes() {
        TArchiveBuilder builder;
        builder.Add("two\nlines.wav", PatternBytes(10, 1));
        builder.Add("\x1b[31mred.wav", PatternBytes(10, 2));
        builder.WriteTo(Archive);
    }
    TTempFolder Temp;
    std::string Archive = Temp.File("x.agg");
};

TEST_F(ControlBytes, ListShowsThemEscapedOnATerminalAndRawElsewhere) {
    EXPECT_EQ(RunQvagg({"list", Archive}).Out, "two\nlines.wav\n\x1b[31mred.wav\n");
    EXPECT_EQ(RunQvagg({"list", "-0", Archive}).Out,
              std::string("two\nlines.wav\0\x1b[31mred.wav\0", 27));
    TQvaggLimits terminal;
    terminal.OnTerminal = true;
    // A terminal that takes no cursor controls gets the step lines, as a pipe does.
    terminal.Environment = {"TERM=dumb"};
    EXPECT_EQ(RunQvagg({"list", Archive}, terminal).Out, "two\\nlines.wav\r\n\\033[31mred.wav\r\n");
    const TQvaggResult extract = RunQvagg({"extract", Archive}, terminal);
    EXPECT_EQ(extract.Status, 0);
    EXPECT_EQ(extract.Out,
              "Creating two\\nlines.wav\r\nDone\r\nCreating \\033[31mred.wav\r\nDone\r\n");
    EXPECT_EQ(ReadBytes(Temp.File("two\nlines.wav")), PatternBytes(10, 1));
}

TEST(Doubles, TwoEntriesOrTwoFilesOfOneNameAreReported) {
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    OneNameTwice().WriteTo(archive);
    const std::string out = temp.File("out");
    fs::create_directory(out);
    const TQvaggResult extract = RunQvagg({"extract", archive, "--to", out});
    EXPECT_EQ(extract.Status, 1);
    EXPECT_EQ(extract.Err, Message("Duplicate entry a.wav") + "\nCreating b.wav\nDone\n");
    EXPECT_EQ(FolderListing(out), TStrings{"b.wav"});

    TArchiveBuilder single;
    single.Add("a.wav", PatternBytes(10, 1));
    const TBytes singleBytes = single.WriteTo(archive).Bytes;
    for (const char* folder : {"one", "two"}) {
        fs::create_directory(temp.File(folder));
        WriteBytes(temp.File(folder) + "/a.wav", PatternBytes(5, folder[0]));
    }
    const TQvaggResult replace =
        RunQvagg({"replace", archive, temp.File("one") + "/a.wav", temp.File("two") + "/a.wav"});
    EXPECT_EQ(replace.Status, 1);
    EXPECT_EQ(replace.Err, Message("Duplicate entry a.wav") + "\n");
    EXPECT_EQ(ReadBytes(archive), singleBytes);
}

} // namespace
} // namespace qvtest
