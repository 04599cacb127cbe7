#include "workflows/ArchiveDiff.h"

#include "archive/ContentDigest.h"
#include "archive/EntryContent.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace qv {

namespace {

constexpr std::size_t CompareBlock = 64 * 1024;

// One archive as the comparison reads it: its file, open, and the digests it took.
struct TSide {
    TAggArchive& Agg;
    TBinaryFile File;
    std::unordered_map<int, std::string> Digests;
    bool Opened = false;

    bool Open() {
        if (!Opened) {
            File.SetBufferSize(CompareBlock);
            Opened = File.OpenRead(Agg.AggFileName);
            if (!Opened) {
                Agg.Messages().Show("Cannot open " + Agg.AggFileName);
            }
        }
        return Opened;
    }
    const TOCArray& Slot(int i) const { return Agg.EntArray[static_cast<std::size_t>(i)]; }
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
    std::vector<std::uint8_t> x(std::min<std::size_t>(CompareBlock, left.Size()));
    std::vector<std::uint8_t> y(x.size());
    for (std::uint32_t at = 0; at < left.Size();) {
        const std::size_t count = std::min<std::size_t>(x.size(), left.Size() - at);
        if (!left.Read(at, x.data(), count)) {
            a.Agg.Messages().Show("Cannot read " + a.Agg.AggFileName);
            return std::nullopt;
        }
        if (!right.Read(at, y.data(), count)) {
            b.Agg.Messages().Show("Cannot read " + b.Agg.AggFileName);
            return std::nullopt;
        }
        if (std::memcmp(x.data(), y.data(), count) != 0) {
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
    TSide a{older, {}, {}};
    TSide b{newer, {}, {}};
    bool whole = true;
    const auto damaged = [&](TSide& side, int i) {
        if (side.Slot(i).Problem != EEntryProblem::Damaged) {
            return false;
        }
        side.Agg.Messages().Show("Damaged entry " + side.Slot(i).Name);
        whole = false;
        return true;
    };

    // The slots of each name in the new archive, in directory order, taken one by one by the
    // old archive's entries of that name.
    std::unordered_map<std::string, std::vector<int>> newByName;
    for (int j = newer.EntCount(); j-- > 0;) {
        newByName[b.Slot(j).Name].push_back(j);
    }
    std::vector<bool> newPaired(static_cast<std::size_t>(newer.EntCount()), false);
    std::vector<int> onlyOld;
    // Removed entries wait for a rename; their place in the result is kept.
    std::vector<std::size_t> removedAt;
    for (int i = 0; i < older.EntCount(); ++i) {
        if (newer.StopIfCancelled()) {
            return false;
        }
        const auto match = newByName.find(a.Slot(i).Name);
        if (match == newByName.end() || match->second.empty()) {
            if (!damaged(a, i)) {
                removedAt.push_back(differences.size());
                differences.push_back({EDifference::Removed, i, -1});
                onlyOld.push_back(i);
            }
            continue;
        }
        const int j = match->second.back();
        match->second.pop_back();
        newPaired[static_cast<std::size_t>(j)] = true;
        const bool brokenOld = damaged(a, i);
        if (damaged(b, j) || brokenOld) {
            continue;
        }
        const TEntryRecord& x = a.Slot(i).Record;
        const TEntryRecord& y = b.Slot(j).Record;
        bool same = false;
        if (x.DataSize == y.DataSize) {
            const std::optional<bool> equal = SameBytes(a, i, b, j);
            if (!equal) {
                whole = false;
                continue;
            }
            same = *equal;
        }
        if (!same) {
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
