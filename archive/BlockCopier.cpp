#include "archive/BlockCopier.h"

#include "archive/AggFormat.h"

#include <algorithm>
#include <memory>
#include <new>

namespace qv {

namespace {

// One page-aligned buffer per thread serves every copy; large enough that a read or write of it
// costs little beside the bytes, small enough to stay in the cache.
constexpr std::size_t PieceSize = 256 * 1024;
constexpr std::size_t PageSize = 4096;

// Aligned new rather than aligned_alloc, which the C library of Windows lacks.
struct TFreeBuffer {
    void operator()(std::uint8_t* p) const { operator delete[](p, std::align_val_t(PageSize)); }
};

std::uint8_t* CopyBuffer() {
    thread_local std::unique_ptr<std::uint8_t, TFreeBuffer> buffer(
        new (std::align_val_t(PageSize), std::nothrow) std::uint8_t[PieceSize]);
    return buffer.get();
}

} // namespace

ECopyResult CopyBlocks(TBinaryFile& in, TBinaryFile& out, std::uint32_t size,
                       const THeaderBlockHook& hook, const TCancelFlag* cancel) {
    std::uint8_t* buffer = CopyBuffer();
    if (buffer == nullptr) {
        return ECopyResult::ReadFailed;
    }
    TFileOffset done = 0;
    const auto copyUpTo = [&](TFileOffset end) {
        while (done < end) {
            if (cancel != nullptr && cancel->IsRequested()) {
                return ECopyResult::Cancelled;
            }
            const auto piece =
                static_cast<std::size_t>(std::min<TFileOffset>(end - done, PieceSize));
            if (!in.Read(buffer, piece)) {
                return ECopyResult::ReadFailed;
            }
            if (!out.Write(buffer, piece)) {
                return ECopyResult::WriteFailed;
            }
            done += static_cast<TFileOffset>(piece);
        }
        return ECopyResult::Done;
    };
    if (hook && HasTwoChunks(size)) {
        if (const ECopyResult before = copyUpTo(HeaderBlockStart); before != ECopyResult::Done) {
            return before;
        }
        const auto block = static_cast<std::size_t>(
            std::min<TFileOffset>(size, SmallestEntryWithHeaderBlock) - HeaderBlockStart);
        if (!in.Read(buffer, block) || !hook(buffer)) {
            return ECopyResult::ReadFailed;
        }
        if (!out.Write(buffer, block)) {
            return ECopyResult::WriteFailed;
        }
        done += static_cast<TFileOffset>(block);
    }
    return copyUpTo(size);
}

} // namespace qv
