// The one copier of entry content. It moves the bytes in large pieces, while the 1000-byte copy
// block stays the unit of the layout: the block that carries an entry's second chunk header goes
// whole to a hook, which puts the header in (the rebuild) or takes it out (the extraction).
#pragma once

#include "archive/CancelFlag.h"
#include "platform/BinaryFile.h"

#include <cstdint>
#include <functional>

namespace qv {

enum class ECopyResult { Done, ReadFailed, WriteFailed, Cancelled };

// Sees the header block of an entry before it is written: copy block 8 (content bytes 8000 to
// 8999), or for an entry of 8205 to 8999 bytes its last size mod 1000 bytes; the second header's
// place is bytes 192 to 203 of it. False when the hook could not read what it needs.
using THeaderBlockHook = std::function<bool(std::uint8_t* block)>;

// Copies size content bytes from in to out, from where each stands. The hook, when there is
// one, is called on the header block of every entry that has two chunks. A cancel request
// stops the copy between two pieces.
ECopyResult CopyBlocks(TBinaryFile& in, TBinaryFile& out, std::uint32_t size,
                       const THeaderBlockHook& hook = {}, const TCancelFlag* cancel = nullptr);

} // namespace qv
