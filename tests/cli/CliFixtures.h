// Small archives for the qvagg tests.
#pragma once

#include "archive/AggFormat.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <string>

namespace qvtest {

// The two entries of the worked example: a.wav of 100 bytes and bb.wav of 20000 bytes, one
// directory chunk; the file is laid out exactly as a rebuild writes it.
inline TArchiveBuilder WorkedExample() {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(100, 1)).TimeStamp = 1111;
    builder.Add("bb.wav", PatternBytes(20000, 2)).TimeStamp = 2222;
    return builder;
}

// Where the worked example keeps its words.
namespace worked {
inline constexpr std::size_t DirOffset = 24;
inline constexpr std::size_t FirstUsedBytes = 32;
inline constexpr std::size_t EntCount = 40;
inline constexpr std::size_t NameLenA = 44;
inline constexpr std::size_t DataSizeA = 48;
inline constexpr std::size_t DataOffsetB = 94;
inline constexpr std::size_t DataA = 105; // DataOffset of a.wav
inline constexpr std::size_t DataB = 217; // DataOffset of bb.wav
} // namespace worked

inline void Patch32(TBytes& bytes, std::size_t offset, std::uint32_t value) {
    qv::PutLE32(bytes.data() + offset, value);
}

inline std::string Text(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace qvtest
