// The archive's lock, taken while another process holds it and renames a new archive over the
// path: the waiter ends up holding the new file, the one the path names.
#include "platform/ArchiveLock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// True when this process has a descriptor open on the file that path names now.
bool HoldsOpen(const std::string& path) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == path) {
            return true;
        }
    }
    return false;
}

TEST(ArchiveLock, WaiterTakesTheFileRenamedOverThePath) {
    TTempFolder folder;
    const std::string path = folder.File("x.agg");
    const std::string next = folder.File("new.agg");
    WriteBytes(path, {1});
    WriteBytes(next, {2});
    int locked[2];
    int go[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(go), 0);
    // Another run: holds the lock, and on the word renames the new archive over the path and
    // lets go.
    const pid_t other = fork();
    if (other == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        char byte = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(locked[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1 ||
            rename(next.c_str(), path.c_str()) != 0) {
            _exit(1);
        }
        _exit(0); // the lock goes with the process
    }
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    qv::TArchiveLock lock;
    qv::ELockResult result = qv::ELockResult::InUse;
    std::thread waiter([&] { result = lock.Acquire(path, qv::ELockMode::Exclusive); });
    // Once the waiter holds the old file open it is waiting for its lock.
    while (!HoldsOpen(path)) {
        std::this_thread::yield();
    }
    byte = 'g';
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    int status = 0;
    waitpid(other, &status, 0);
    waiter.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, qv::ELockResult::Locked);
    EXPECT_EQ(lock.LockedFile(), qv::IdentityOf(path));
    for (int fd : {locked[0], locked[1], go[0], go[1]}) {
        close(fd);
    }
}

} // namespace
} // namespace qvtest
