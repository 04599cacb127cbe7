/*
 * Computes SHA-256 digests of archive entries and of plain files. EntryDigest and FileDigest both
 * feed a TSha256 block by block through one fixed buffer and return its hex text. An empty string
 * means failure, and content of no bytes still gives a full digest, so the two can be told apart.
 */
#include "archive/ContentDigest.h"

#include "archive/EntryContent.h"

#include <nettle/sha2.h>

#include <vector>

namespace qv {

namespace {

// Large enough that a read costs little per byte, small enough for any entry.
constexpr std::size_t DigestBlock = 64 * 1024;

} // namespace

struct TSha256::TState {
    sha256_ctx Context{};
};

TSha256::TSha256() : State(std::make_unique<TState>()) {
    sha256_init(&State->Context);
}

// Defined here, where TState is complete, because the unique_ptr must be able to delete it; the
// header only declares the type.
TSha256::~TSha256() = default;

void TSha256::Update(const std::uint8_t* data, std::size_t size) {
    sha256_update(&State->Context, size, data);
}

std::string TSha256::HexDigest() {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&State->Context, digest.size(), digest.data());
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first, so the byte 0x3f becomes "3f".
        text.push_back(Hex[byte >> 4]);
        text.push_back(Hex[byte & 0xf]);
    }
    return text;
}

std::string EntryDigest(TBinaryFile& archive, const TOCArray& slot) {
    TEntryContent content;
    if (!content.Open(archive, slot)) {
        return {};
    }
    TSha256 hash;
    std::vector<std::uint8_t> block(DigestBlock);
    for (std::uint32_t at = 0; at < content.Size();) {
        // Capped at what is left, so at ends exactly on Size() and the loop stops there.
        const std::size_t count = std::min<std::size_t>(block.size(), content.Size() - at);
        if (!content.Read(at, block.data(), count)) {
            return {};
        }
        hash.Update(block.data(), count);
        at += static_cast<std::uint32_t>(count);
    }
    return hash.HexDigest();
}

std::string FileDigest(const std::string& path, std::int64_t& size) {
    TBinaryFile file;
    if (!file.OpenRead(path)) {
        return {};
    }
    // Set before any byte is read, so a read that fails later leaves the size filled in beside an
    // empty digest.
    size = file.Size();
    if (size < 0) {
        return {};
    }
    TSha256 hash;
    std::vector<std::uint8_t> block(DigestBlock);
    for (std::int64_t left = size; left > 0;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        if (!file.Read(block.data(), count)) {
            return {};
        }
        hash.Update(block.data(), count);
        left -= static_cast<std::int64_t>(count);
    }
    return hash.HexDigest();
}

} // namespace qv
