// The count of the archive's lock within one run: a step that takes the lock its command already
// holds only counts up, as long as what it asks for is no more than what is held; the lock goes
// with the last release, and a refused request counts for nothing.
#include "platform/ArchiveLock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qvtest {
namespace {

using qv::ELockMode;
using qv::ELockResult;

struct TAgainCase {
    const char* Name;
    ELockMode Held;
    ELockMode Asked;
    bool OtherPath;
    ELockResult Expected;
};

std::ostream& operator<<(std::ostream& out, const TAgainCase& c) {
    return out << c.Name;
}

class ArchiveLockAgain : public ::testing::TestWithParam<TAgainCase> {};

TEST_P(ArchiveLockAgain, CountsUpOnlyForWhatIsHeld) {
    const TAgainCase& c = GetParam();
    TTempFolder temp;
    const std::string path = temp.File("x.agg");
    const std::string other = temp.File("y.agg");
    WriteBytes(path, {1});
    WriteBytes(other, {2});

    qv::TArchiveLock lock;
    ASSERT_EQ(lock.Acquire(path, c.Held), ELockResult::Locked);
    EXPECT_EQ(lock.Acquire(c.OtherPath ? other : path, c.Asked), c.Expected);
    if (c.Expected == ELockResult::Locked) {
        lock.Release();
        EXPECT_TRUE(lock.Held()) << "the first taking still holds it";
    }
    lock.Release();
    EXPECT_FALSE(lock.Held());
    // Let go for real: another run takes it at once.
    qv::TArchiveLock another;
    EXPECT_EQ(another.Acquire(path, ELockMode::Exclusive), ELockResult::Locked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveLockAgain,
    ::testing::Values(TAgainCase{"SharedAgain", ELockMode::Shared, ELockMode::Shared, false,
                                 ELockResult::Locked},
                      TAgainCase{"SharedUnderExclusive", ELockMode::Exclusive, ELockMode::Shared,
                                 false, ELockResult::Locked},
                      TAgainCase{"ExclusiveAgain", ELockMode::Exclusive, ELockMode::Exclusive,
                                 false, ELockResult::Locked},
                      TAgainCase{"ExclusiveUnderShared", ELockMode::Shared, ELockMode::Exclusive,
                                 false, ELockResult::InUse},
                      TAgainCase{"OtherArchive", ELockMode::Exclusive, ELockMode::Shared, true,
                                 ELockResult::InUse}),
    [](const ::testing::TestParamInfo<TAgainCase>& info) { return info.param.Name; });

} // namespace
} // namespace qvtest
