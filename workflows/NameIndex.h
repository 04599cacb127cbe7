// Names looked up by hash instead of one by one: the first place of each name, byte for byte,
// and, where asked for, the names as a file system that ignores case folds them. Serves the
// lookups of a command over lists that do not change while it runs, so that M names among N cost
// M + N, not M x N. The names lie in flat tables (open addressing): building the index of
// 100,000 names costs no allocation per name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Case folding as a file system that ignores case applies it to these names.
std::string FoldCase(std::string name);

class TNameIndex {
public:
    // With folded, the names are also kept folded, for HoldsFolded and FirstFoldedDouble.
    explicit TNameIndex(bool folded = false) : WithFolded(folded) {}

    // Room for count names without growing.
    void Reserve(std::size_t count);
    // Keeps the first place of each name.
    void Add(const std::string& name, int place);
    void Clear();
    bool Built() const { return IsBuilt; }
    void SetBuilt() { IsBuilt = true; }

    // The first place of name; -1 when it is not there.
    int Find(const std::string& name) const;
    // A name equal to name when case is ignored is there.
    bool HoldsFolded(const std::string& name) const;
    // The first place added, in the order of the calls, whose name (or folded name) an earlier
    // one holds already; -1 when there is none.
    int FirstDouble() const { return Exact.FirstDouble; }
    int FirstFoldedDouble() const { return Folded.FirstDouble; }

private:
    // Each name once, with the place it came first with.
    struct TTable {
        std::vector<std::string> Names;
        std::vector<int> Places;
        std::vector<std::size_t> Hashes;
        // Never half full; a slot tells part of its name's hash, so that a probe past another
        // name reads no more than the slot.
        struct TSlot {
            std::int32_t At = -1; // index into Names, -1 when free
            std::uint32_t Tag = 0;
        };
        std::vector<TSlot> Slots;
        int FirstDouble = -1;
        // The first bytes and the sizes of the names held (a size from 127 on counts as 127),
        // so that a look-up of a name that cannot be there costs no hash: a table of the few
        // names a command was given, asked about every entry of the archive.
        std::array<std::uint64_t, 4> FirstBytes{};
        std::array<std::uint64_t, 2> Sizes{};
        // False when no name held begins with first (0 for the empty name) and has size bytes.
        bool MayHold(unsigned char first, std::size_t size) const;
        void Mark(std::string_view name);

        void Reserve(std::size_t count);
        void Insert(std::string name, int place);
        int Find(std::string_view name) const;
        void Clear();
        // The slot that holds name, or the free one where it would go.
        std::size_t SlotOf(std::string_view name, std::size_t hash) const;
        void Spread(std::size_t slotCount);
    };

    TTable Exact;
    TTable Folded;
    bool WithFolded;
    bool IsBuilt = false;
};

} // namespace qv
