#include "archive/BlockCopier.h"

#include "archive/AggFormat.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace qv {

namespace {

// Page-aligned buffers, kept for the next copy once one ends; large enough that a read or write
// of one costs little beside the bytes, small enough to stay in the cache.
constexpr std::size_t PieceSize = 256 * 1024;
constexpr std::size_t PageSize = 4096;

// Aligned new rather than aligned_alloc, which the C library of Windows lacks.
struct TFreeBuffer {
    void operator()(std::uint8_t* p) const { operator delete[](p, std::align_val_t(PageSize)); }
};
using TBuffer = std::unique_ptr<std::uint8_t, TFreeBuffer>;

// The buffers not in use, shared by every thread. Not one buffer per thread_local: such
// objects are freed wrongly when a thread other than the main one ends on mingw-w64.
class TBufferPool {
public:
    TBuffer Take() {
        {
            const std::lock_guard<std::mutex> hold(Guard);
            if (!Free.empty()) {
                TBuffer buffer = std::move(Free.back());
                Free.pop_back();
                return buffer;
            }
        }
        return TBuffer(new (std::align_val_t(PageSize), std::nothrow) std::uint8_t[PieceSize]);
    }
    void Give(TBuffer buffer) {
        const std::lock_guard<std::mutex> hold(Guard);
        Free.push_back(std::move(buffer));
    }

private:
    std::mutex Guard;
    std::vector<TBuffer> Free;
};

TBufferPool& Pool() {
    static TBufferPool pool;
    return pool;
}

// A buffer of the pool for one copy, given back at its end.
class TPooledBuffer {
public:
    TPooledBuffer() : Buffer(Pool().Take()) {}
    ~TPooledBuffer() {
        if (Buffer) {
            Pool().Give(std::move(Buffer));
        }
    }
    TPooledBuffer(const TPooledBuffer&) = delete;
    TPooledBuffer& operator=(const TPooledBuffer&) = delete;
    std::uint8_t* get() const { return Buffer.get(); }

private:
    TBuffer Buffer;
};

} // namespace

ECopyResult CopyBlocks(TBinaryFile& in, TBinaryFile& out, std::uint32_t size,
                       const THeaderBlockHook& hook, const TCancelFlag* cancel) {
    const TPooledBuffer pooled;
    std::uint8_t* buffer = pooled.get();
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
