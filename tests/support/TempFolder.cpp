/*
 * Gives each test its own folder and reads, writes and generates the bytes that go into it. A
 * folder object owns its directory from construction to destruction, and clean-up ignores errors.
 * Reading and writing throw instead, so a test does not go on with partial data.
 */
#include "tests/support/TempFolder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace qvtest {

namespace fs = std::filesystem;

TTempFolder::TTempFolder() : TTempFolder(fs::temp_directory_path()) {}

TTempFolder::TTempFolder(const fs::path& base) {
    // Shared by all folders of the process, so two of them differ in name even if the random
    // numbers agree.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            base / ("qvtest-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // Returns false without an error when the name exists already, so a folder made by someone
        // else is not adopted; the next attempt draws a new name.
        if (fs::create_directory(candidate, ec)) {
            Root = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempFolder::~TTempFolder() {
    std::error_code ec;
    // Tests may leave folders read-only; give write access back before removing.
    for (auto it = fs::recursive_directory_iterator(Root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the iterator moves on, so a closed subfolder is opened up before the walk
        // descends into it.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Root, ec);
}

TBytes ReadBytes(const std::string& path) {
    // Opening at the end lets tellg give the size; an empty file yields an empty vector.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // In one read: the system tests read archives of tens of MiB, also in unoptimised builds.
    TBytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

void WriteBytes(const std::string& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A xorshift generator supplies the low byte of each state. The sequence does not depend on size,
// so with one seed a shorter content is the beginning of a longer one. Seed 0 leaves the start
// constant unchanged, which is not zero, the one state that xorshift cannot leave.
TBytes PatternBytes(std::size_t size, unsigned seed) {
    TBytes bytes(size);
    std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

} // namespace qvtest
