// The one copier of entry content: every byte in order, the header block to the hook, and a
// cancel request seen before the first piece and between any two, also after the hook.
#include "archive/BlockCopier.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

enum class ECancel { None, Before, InTheHook };

struct TCopyCase {
    std::uint32_t Size;
    bool Hook;
    ECancel Cancel;
    qv::ECopyResult Result;
};

void PrintTo(const TCopyCase& c, std::ostream* out) {
    *out << c.Size << (c.Hook ? " hook" : "") << " cancel " << static_cast<int>(c.Cancel);
}

// Sizes around the header block and more than one piece of the copier.
const TCopyCase CopyCases[] = {
    {0, false, ECancel::None, qv::ECopyResult::Done},
    {999, false, ECancel::None, qv::ECopyResult::Done},
    {8205, true, ECancel::None, qv::ECopyResult::Done},
    {600000, true, ECancel::None, qv::ECopyResult::Done},
    {600000, false, ECancel::None, qv::ECopyResult::Done},
    {0, false, ECancel::Before, qv::ECopyResult::Done},
    {999, false, ECancel::Before, qv::ECopyResult::Cancelled},
    {600000, false, ECancel::Before, qv::ECopyResult::Cancelled},
    {600000, true, ECancel::Before, qv::ECopyResult::Cancelled},
    {600000, true, ECancel::InTheHook, qv::ECopyResult::Cancelled},
};

class BlockCopier : public ::testing::TestWithParam<TCopyCase> {};

TEST_P(BlockCopier, CopiesEveryByteOrStopsWhenCancelled) {
    const TCopyCase& c = GetParam();
    TTempFolder temp;
    const TBytes content = PatternBytes(c.Size, 5);
    WriteBytes(temp.File("in"), content);
    qv::TBinaryFile in;
    qv::TBinaryFile out;
    ASSERT_TRUE(in.OpenRead(temp.File("in")));
    ASSERT_TRUE(out.CreateNew(temp.File("out")));
    qv::TCancelFlag cancel;
    if (c.Cancel == ECancel::Before) {
        cancel.Request();
    }
    int hooked = 0;
    const qv::THeaderBlockHook hook = [&](std::uint8_t*) {
        ++hooked;
        if (c.Cancel == ECancel::InTheHook) {
            cancel.Request();
        }
        return true;
    };
    EXPECT_EQ(qv::CopyBlocks(in, out, c.Size, c.Hook ? hook : qv::THeaderBlockHook(), &cancel),
              c.Result);
    ASSERT_TRUE(out.Close());
    const TBytes written = ReadBytes(temp.File("out"));
    if (c.Result == qv::ECopyResult::Done) {
        EXPECT_TRUE(written == content);
        EXPECT_EQ(hooked, c.Hook && c.Size >= 8194 ? 1 : 0);
    } else {
        EXPECT_LT(written.size(), content.size()) << "the copy went on after the cancel";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockCopier, ::testing::ValuesIn(CopyCases));

} // namespace
} // namespace qvtest
