#include "workflows/ArchiveDiff.h"

#include "archive/ContentDigest.h"
#include "archive/EntryContent.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

// The window each archive is read through: large enough that a read costs little per byte.
constexpr std::size_t WindowSize = 1024 * 1024;

// One archive as the comparison reads it: its file, read front to back through a window that
// the compared bytes are looked at in place, and the digests it took.
struct TSide {
    TAggArchive& Agg;
    TBinaryFile File;
    std::unordered_map<int, std::string> Digests;
    std::vector<std::uint8_t> Window;
    std::int64_t WindowStart = -1;
    std::int64_t FileSize = -1;
    bool Opened = false;

    explicit TSide(TAggArchive& agg) : Agg(agg) {}

    bool Open() {
        if (!Opened) {
            Opened = File.OpenRead(Agg.AggFileName);
            FileSize = Opened ? File.Size() : -1;
            if (!Opened || FileSize < 0) {
                Agg.Messages().Show("Cannot open " + Agg.AggFileName);
                Opened = false;
            }
        }
        return Opened;
    }
    const TOCArray& Slot(int i) const { return Agg.EntArray[static_cast<std::size_t>(i)]; }
    // count bytes (at most WindowSize) of the file at offset, in place; null when they cannot
    // be read.
    const std::uint8_t* At(std::int64_t offset, std::size_t count) {
        const auto have = static_cast<std::int64_t>(Window.size());
        if (WindowStart < 0 || offset < WindowStart ||
            offset + static_cast<std::int64_t>(count) > WindowStart + have) {
            if (offset < 0 || offset + static_cast<std::int64_t>(count) > FileSize) {
                return nullptr;
            }
            Window.resize(static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(WindowSize), FileSize - offset)));
            if (!File.ReadAt(offset, Window.data(), Window.size())) {
                WindowStart = -1;
                return nullptr;
            }
            WindowStart = offset;
        }
        return Window.data() + (offset - WindowStart);
    }
    // Empty (shown) when the entry cannot be read.
    const std::string& Digest(int i) {
        auto [at, fresh] = Digests.try_emplace(i);
        if (fresh && Open()) {
            at->second = EntryDigest(File, Slot(i));
            if (at->second.empty()) {
                Agg.Messages().Show("Cannot read " + Agg.AggFileName);
            }
        }
        return at->second;
    }
};

// Whether the two entries, of equal size, hold the same bytes; empty (shown) when either cannot
// be read.
std::optional<bool> SameBytes(TSide& a, int i, TSide& b, int j) {
    if (!a.Open() || !b.Open()) {
        return std::nullopt;
    }
    TEntryContent left;
    TEntryContent right;
    if (!left.Open(a.File, a.Slot(i)) || !right.Open(b.File, b.Slot(j))) {
        a.Agg.Messages().Show("Cannot read " + a.Agg.AggFileName);
        return std::nullopt;
    }
    for (std::uint32_t at = 0; at < left.Size();) {
        const std::size_t count =
            std::min<std::size_t>({left.RunLength(at), right.RunLength(at), WindowSize / 2});
        const std::uint8_t* x = a.At(left.FileOffset(at), count);
        if (x == nullptr) {
            a.Agg.Messages().Show("Cannot read " + a.Agg.AggFileName);
            return std::nullopt;
        }
        const std::uint8_t* y = b.At(right.FileOffset(at), count);
        if (y == nullptr) {
            b.Agg.Messages().Show("Cannot read " + b.Agg.AggFileName);
            return std::nullopt;
        }
        if (std::memcmp(x, y, count) != 0) {
            return false;
        }
        at += static_cast<std::uint32_t>(count);
    }
    return true;
}

} // namespace

char DifferenceLetter(EDifference kind) {
    switch (kind) {
    case EDifference::Added:
        return 'A';
    case EDifference::Removed:
        return 'D';
    case EDifference::Changed:
        return 'M';
    case EDifference::Renamed:
        return 'R';
    case EDifference::TimeChanged:
        break;
    }
    return 'T';
}

bool DiffArchives(TAggArchive& older, TAggArchive& newer, bool times,
                  std::vector<TDifference>& differences) {
    differences.clear();
    TSide a(older);
    TSide b(newer);
    bool whole = true;
    const auto damaged = [&](TSide& side, int i) {
        if (side.Slot(i).Problem != EEntryProblem::Damaged) {
            return false;
        }
        side.Agg.Messages().Show("Damaged entry " + side.Slot(i).Name);
        whole = false;
        return true;
    };

    // Where both archives hold the same names in the same places, from the first, each entry
    // stands against the one in its place: no name need be looked up.
    int same = 0;
    while (same < older.EntCount() && same < newer.EntCount() &&
           a.Slot(same).Name == b.Slot(same).Name) {
        ++same;
    }
    // The slots of each name in the rest of the new archive, in directory order, taken one by
    // one by the old archive's entries of that name: the first slot of each name not yet taken,
    // and after each slot the next one of its name (-1: none).
    std::unordered_map<std::string_view, int> firstOf;
    std::vector<int> nextOf(static_cast<std::size_t>(newer.EntCount()), -1);
    for (int j = newer.EntCount(); j-- > same;) {
        auto [at, fresh] = firstOf.try_emplace(b.Slot(j).Name, j);
        if (!fresh) {
            nextOf[static_cast<std::size_t>(j)] = at->second;
            at->second = j;
        }
    }
    std::vector<bool> newPaired(static_cast<std::size_t>(newer.EntCount()), false);
    std::vector<int> onlyOld;
    // Removed entries wait for a rename; their place in the result is kept.
    std::vector<std::size_t> removedAt;
    for (int i = 0; i < older.EntCount(); ++i) {
        if (newer.StopIfCancelled()) {
            return false;
        }
        int j = i;
        if (i >= same) {
            const auto match = firstOf.find(a.Slot(i).Name);
            if (match == firstOf.end() || match->second < 0) {
                if (!damaged(a, i)) {
                    removedAt.push_back(differences.size());
                    differences.push_back({EDifference::Removed, i, -1});
                    onlyOld.push_back(i);
                }
                continue;
            }
            j = match->second;
            match->second = nextOf[static_cast<std::size_t>(j)];
        }
        newPaired[static_cast<std::size_t>(j)] = true;
        const bool brokenOld = damaged(a, i);
        if (damaged(b, j) || brokenOld) {
            continue;
        }
        const TEntryRecord& x = a.Slot(i).Record;
        const TEntryRecord& y = b.Slot(j).Record;
        bool equal = false;
        if (x.DataSize == y.DataSize) {
            const std::optional<bool> bytes = SameBytes(a, i, b, j);
            if (!bytes) {
                whole = false;
                continue;
            }
            equal = *bytes;
        }
        if (!equal) {
            differences.push_back({EDifference::Changed, i, j});
        } else if (times && x.TimeStamp != y.TimeStamp) {
            differences.push_back({EDifference::TimeChanged, i, j});
        }
    }

    // A removed entry and an added one of the same size and digest are one renamed entry; the
    // first added one that matches, in directory order, takes it.
    std::map<std::uint32_t, std::vector<int>> addedBySize;
    std::vector<int> added;
    for (int j = 0; j < newer.EntCount(); ++j) {
        if (!newPaired[static_cast<std::size_t>(j)] && !damaged(b, j)) {
            added.push_back(j);
            addedBySize[b.Slot(j).Record.DataSize].push_back(j);
        }
    }
    std::vector<bool> renamedTo(static_cast<std::size_t>(newer.EntCount()), false);
    for (std::size_t r = 0; r < onlyOld.size(); ++r) {
        const int i = onlyOld[r];
        const auto sized = addedBySize.find(a.Slot(i).Record.DataSize);
        if (sized == addedBySize.end()) {
            continue;
        }
        const std::string& digest = a.Digest(i);
        if (digest.empty()) {
            whole = false;
            continue;
        }
        for (auto at = sized->second.begin(); at != sized->second.end(); ++at) {
            const std::string& other = b.Digest(*at);
            if (other.empty()) {
                whole = false;
            } else if (other == digest) {
                differences[removedAt[r]] = {EDifference::Renamed, i, *at};
                renamedTo[static_cast<std::size_t>(*at)] = true;
                sized->second.erase(at);
                break;
            }
        }
    }
    for (const int j : added) {
        if (!renamedTo[static_cast<std::size_t>(j)]) {
            differences.push_back({EDifference::Added, -1, j});
        }
    }
    return whole;
}

} // namespace qv
