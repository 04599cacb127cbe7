// The private work folder (TFolderHandle::OpenPrivate): made 0700 when missing; one that exists
// is taken only when it is a real folder of this user that nobody else may write, and only
// while no other handle holds it.
#include "platform/FolderHandle.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using EPrivate = qv::TFolderHandle::EPrivate;

// Mode 0700: what a newly made folder must have, and the base to which the cases add single bits.
constexpr fs::perms Private = fs::perms::owner_all;

struct TFolderCase {
    const char* Label;
    // Prepares what stands at path before it is opened, or leaves it missing. It may also skip or
    // fail the test.
    std::function<void(const TTempFolder& temp, const std::string& path)> Make;
    EPrivate Result;
    // The expected value of the created flag: true only where OpenPrivate makes the folder itself.
    bool Created;
};

void PrintTo(const TFolderCase& c, std::ostream* out) {
    *out << c.Label;
}

// The mode is set in a second step because the umask would strip bits such as group write from a
// folder being created. The file inside stands for content that was there before and must survive.
void Folder(const std::string& path, fs::perms perms) {
    fs::create_directory(path);
    fs::permissions(path, perms);
    WriteBytes(path + "/user-file", PatternBytes(10));
}

const TFolderCase FolderCases[] = {
    {"Missing", [](const TTempFolder&, const std::string&) {}, EPrivate::Ready, true},
    {"PrivateFolder", [](const TTempFolder&, const std::string& path) { Folder(path, Private); },
     EPrivate::Ready, false},
    {"ReadableByOthers",
     [](const TTempFolder&, const std::string& path) {
         // Mode 0755: others may look inside but not write, which is still accepted.
         Folder(path, Private | fs::perms::group_read | fs::perms::others_read |
                          fs::perms::group_exec | fs::perms::others_exec);
     },
     EPrivate::Ready, false},
    {"WritableByTheGroup",
     [](const TTempFolder&, const std::string& path) {
         // Mode 0720: the group's write bit alone is enough for a refusal.
         Folder(path, Private | fs::perms::group_write);
     },
     EPrivate::Unsafe, false},
    {"WritableByOthers",
     [](const TTempFolder&, const std::string& path) {
         Folder(path, Private | fs::perms::others_write);
     },
     EPrivate::Unsafe, false},
    {"LinkToAPrivateFolder",
     [](const TTempFolder& temp, const std::string& path) {
         // The folder behind the link would be accepted under its own name, so the refusal shows
         // that the link itself is judged.
         Folder(temp.File("elsewhere"), Private);
         fs::create_directory_symlink(temp.File("elsewhere"), path);
     },
     EPrivate::Unsafe, false},
    {"LinkToNothing",
     [](const TTempFolder& temp, const std::string& path) {
         // A check that follows links would see nothing here and take the folder for missing; the
         // link must be noticed instead.
         fs::create_symlink(temp.File("nothing"), path);
     },
     EPrivate::Unsafe, false},
    {"OwnedByAnotherUser",
     [](const TTempFolder&, const std::string& path) {
         Folder(path, Private);
         // Only root can give it away; for anyone else the folder is made by root already.
         if (::geteuid() == 0) {
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         } else {
             GTEST_SKIP() << "needs root to make a folder of another user";
         }
     },
     EPrivate::Unsafe, false},
    {"FileInTheWay",
     [](const TTempFolder&, const std::string& path) { WriteBytes(path, PatternBytes(3)); },
     EPrivate::CannotCreate, false},
    {"FolderAboveMissing", [](const TTempFolder&, const std::string&) {}, EPrivate::CannotCreate,
     false},
};

class PrivateFolder : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(PrivateFolder, IsTakenOnlyWhenSafe) {
    const TFolderCase& c = GetParam();
    TTempFolder temp;
    // This case is known by its label: its path leads through a folder that is not made, so
    // creating the last part has to fail.
    const std::string path = std::string(c.Label) == "FolderAboveMissing"
                                 ? temp.File("missing/QVtmp")
                                 : temp.File("QVtmp");
    c.Make(temp, path);
    // A skip or a fatal failure inside Make returns from that lambda alone, so the test has to ask
    // before it goes on.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Noted before the call, as some cases have no such file. The check follows links, so it also
    // covers the folder behind one.
    const bool userFile = fs::exists(path + "/user-file");

    qv::TFolderHandle folder;
    bool created = false;
    ASSERT_EQ(folder.OpenPrivate(path, created, std::chrono::milliseconds(0)), c.Result);
    EXPECT_EQ(created, c.Created);
    EXPECT_EQ(folder.IsOpen(), c.Result == EPrivate::Ready);
    if (c.Created) {
        // symlink_status looks at the path itself, and the mask drops special bits such as
        // set-group-ID, which a folder can inherit from its parent.
        EXPECT_EQ(fs::symlink_status(path).permissions() & fs::perms::all, Private);
    }
    // Nothing in a folder that exists is touched, taken or not.
    EXPECT_EQ(fs::exists(path + "/user-file"), userFile);
    if (c.Result == EPrivate::Ready) {
        // The descriptor belongs to the caller, which has to close it.
        const int fd = folder.CreateFile("work.wav");
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::close(fd), 0);
        EXPECT_TRUE(fs::exists(path + "/work.wav")) << "files are made in the folder taken";
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, PrivateFolder, ::testing::ValuesIn(FolderCases),
                         [](const auto& test) { return std::string(test.param.Label); });

TEST(PrivateFolderLock, OneHolderAtATime) {
    TTempFolder temp;
    const std::string path = temp.File("QVtmp");
    bool created = false;
    qv::TFolderHandle first;
    ASSERT_EQ(first.OpenPrivate(path, created), EPrivate::Ready);
    qv::TFolderHandle second;
    // Both handles live in one process, so the hold belongs to the handle and not to the process.
    // After 50 ms without a release the answer is InUse.
    EXPECT_EQ(second.OpenPrivate(path, created, std::chrono::milliseconds(50)), EPrivate::InUse);
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    // A handle that was refused can be used again once the holder has closed.
    EXPECT_EQ(second.OpenPrivate(path, created, std::chrono::milliseconds(0)), EPrivate::Ready);
    // The first call made the folder and used the same variable, so a later call must have set it
    // to false.
    EXPECT_FALSE(created);
}

} // namespace
} // namespace qvtest
