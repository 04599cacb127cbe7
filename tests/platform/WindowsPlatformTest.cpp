// The Windows side of the platform layer where it differs from the POSIX one: the lock beside
// the archive, the names Windows would not keep, entry names in the ANSI code page, the work
// folder's lock, and file names beyond that code page.
#include "platform/ArchiveLock.h"
#include "platform/BinaryFile.h"
#include "platform/EntryNames.h"
#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <windows.h>

namespace qvtest {
namespace {

TEST(WindowsNames, DeviceNamesTrailingDotsSpacesAndForbiddenCharactersAreNoPlainNames) {
    for (const char* name :
         {"nul.wav", "NUL",        "con",        "Con.txt",    "aux.wav",  "prn",       "com1.wav",
          "LPT9",    "trail.wav.", "space.wav ", "conin$",     "a<b.wav",  "a>b.wav",   "a\"b.wav",
          "a|b.wav", "a?b.wav",    "a*b.wav",    "a\001b.wav", "a\tb.wav", "a\037b.wav"}) {
        EXPECT_FALSE(qv::IsPlainFileName(name)) << name;
    }
    for (const char* name : {"null.wav", "console.wav", "com10.wav", "lpt.wav", "a.b.wav",
                             ".hidden", "\xC3\xBCn\xC3\xAF.wav"}) {
        EXPECT_TRUE(qv::IsPlainFileName(name)) << name;
    }
}

// Entry names are bytes of the ANSI code page: 1252 where the tests run (wine's follows LANG,
// which the tests set to C.UTF-8). The engine holds them as UTF-8, and stores back only
// what the code page holds, as the bytes it was read from.
TEST(WindowsEntryNames, TravelThroughTheAnsiCodePage) {
    ASSERT_EQ(::GetACP(), 1252u) << "run under LANG=C.UTF-8";
    struct TCase {
        std::string Stored;
        std::string Text;
    };
    const TCase cases[] = {
        {"plain.wav", "plain.wav"},
        {"caf\xE9.wav", "caf\xC3\xA9.wav"},
        {"\x80uro.wav", "\xE2\x82\xACuro.wav"},
        {"\xFF.wav", "\xC3\xBF.wav"},
    };
    for (const TCase& c : cases) {
        std::string text;
        EXPECT_TRUE(qv::EntryNameText(c.Stored, text)) << c.Stored;
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(qv::StoredEntryName(c.Text), c.Stored) << c.Text;
    }
    // Beyond the code page, no near letter stands in ("\xC5\x81" Ł is no L), and text that is no
    // UTF-8 is no name either.
    for (const char* text :
         {"\xD0\xB6\xD1\x83\xD0\xBA.wav", "\xC5\x81odz.wav", "\xE6\x97\xA5.wav", "caf\xE9.wav"}) {
        EXPECT_EQ(qv::StoredEntryName(text), std::nullopt) << text;
    }
}

// Windows locks belong to a handle: a second lock of the same process stands for another run.
TEST(WindowsLock, ExclusiveLockKeepsOthersOutAndGoesWithItsFile) {
    TTempFolder temp;
    const std::string archive = temp.File("a.agg");
    WriteBytes(archive, PatternBytes(100));
    {
        qv::TArchiveLock first;
        ASSERT_EQ(first.Acquire(archive, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
        EXPECT_TRUE(qv::FileExists(archive + ".qvlock"));
        qv::TArchiveLock second;
        EXPECT_EQ(second.Acquire(archive, qv::ELockMode::Shared), qv::ELockResult::InUse);
        // The archive itself stays free to read and to be renamed over.
        EXPECT_EQ(ReadBytes(archive), PatternBytes(100));
        WriteBytes(temp.File("b.agg"), PatternBytes(50));
        EXPECT_TRUE(::MoveFileExW(qv::PathOf(temp.File("b.agg")).c_str(),
                                  qv::PathOf(archive).c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    EXPECT_FALSE(qv::PathExists(archive + ".qvlock"));
    qv::TArchiveLock readers[2];
    EXPECT_EQ(readers[0].Acquire(archive, qv::ELockMode::Shared), qv::ELockResult::Locked);
    EXPECT_EQ(readers[1].Acquire(archive, qv::ELockMode::Shared), qv::ELockResult::Locked);
}

// One who waits on a lock file that the holder removes as it lets go takes the lock on a new one.
TEST(WindowsLock, WaiterOnARemovedLockFileLocksTheNewOne) {
    TTempFolder temp;
    const std::string archive = temp.File("a.agg");
    WriteBytes(archive, PatternBytes(100));
    qv::TArchiveLock first;
    ASSERT_EQ(first.Acquire(archive, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
    qv::TArchiveLock second;
    qv::ELockResult waited = qv::ELockResult::CannotOpen;
    std::thread other([&] { waited = second.Acquire(archive, qv::ELockMode::Exclusive); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.Release();
    other.join();
    EXPECT_EQ(waited, qv::ELockResult::Locked);
    EXPECT_TRUE(qv::FileExists(archive + ".qvlock"));
    qv::TArchiveLock third;
    EXPECT_EQ(third.Acquire(archive, qv::ELockMode::Shared), qv::ELockResult::InUse);
    second.Release();
    EXPECT_FALSE(qv::PathExists(archive + ".qvlock"));
}

// A work folder is this process's alone while it holds it; one that another run holds is waited
// for and then given up. (Wine keeps no list of rights other than the one of the file's POSIX
// mode, so the refusal of a folder that others may write into is not tested here.)
TEST(WindowsWorkFolder, HeldFolderIsWaitedForAndThenInUse) {
    TTempFolder temp;
    const std::string own = temp.File("own");
    qv::TFolderHandle folder;
    bool created = false;
    ASSERT_EQ(folder.OpenPrivate(own, created), qv::TFolderHandle::EPrivate::Ready);
    EXPECT_TRUE(created);
    qv::TFolderHandle other;
    EXPECT_EQ(other.OpenPrivate(own, created, std::chrono::milliseconds(50)),
              qv::TFolderHandle::EPrivate::InUse);
    folder.Close();
    EXPECT_EQ(other.OpenPrivate(own, created), qv::TFolderHandle::EPrivate::Ready);
    EXPECT_FALSE(created);
}

// UTF-8 names reach the system as they are, not through the ANSI code page.
TEST(WindowsNames, NamesBeyondTheCodePageNameTheirFiles) {
    TTempFolder temp;
    const std::string path = temp.File("\xE6\x97\xA5\xE6\x9C\xAC-\xC3\xBCn\xC3\xAF.wav");
    qv::TBinaryFile out;
    ASSERT_TRUE(out.CreateNew(path));
    ASSERT_TRUE(out.Write("RIFF", 4));
    ASSERT_TRUE(out.Close());
    EXPECT_NE(::GetFileAttributesW(qv::PathOf(path).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(qv::TextOf(qv::PathOf(path).filename()), qv::FileNameOf(path));
    qv::TBinaryFile in;
    ASSERT_TRUE(in.OpenRead(path));
    EXPECT_EQ(in.Size(), 4);
}

} // namespace
} // namespace qvtest
