#include "workflows/ArchiveDiff.h"

#include "archive/ContentDigest.h"
#include "archive/EntryContent.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace qv {

namespace {

// The window each archive is read through: large enough that a read costs little per byte,
// small enough that both windows of a thread stay in its core's cache while they are compared.
constexpr std::size_t WindowSize = 256 * 1024;
// Entries of equal size are compared on up to MostThreads threads, each reading its own part
// of both archives, with at least ComparesPerThread comparisons for each.
constexpr std::size_t ComparesPerThread = 256;
constexpr std::size_t MostThreads = 8;

// An archive's file read front to back through a window that the compared bytes are looked at
// in place.
struct TReader {
    TBinaryFile File;
    // Not filled before the first read: the read fills it.
    std::unique_ptr<std::uint8_t[]> Window;
    std::int64_t WindowStart = -1;
    std::int64_t WindowBytes = 0;
    std::int64_t FileSize = -1;

    bool Open(const std::string& path) {
        if (!File.OpenRead(path)) {
            return false;
        }
        FileSize = File.Size();
        return FileSize >= 0;
    }
    // count bytes (at most WindowSize) of the file at offset, in place; null when they cannot
    // be read.
    const std::uint8_t* At(std::int64_t offset, std::size_t count) {
        if (WindowStart < 0 || offset < WindowStart ||
            offset + static_cast<std::int64_t>(count) > WindowStart + WindowBytes) {
            if (offset < 0 || offset + static_cast<std::int64_t>(count) > FileSize) {
                return nullptr;
            }
            if (!Window) {
                Window = std::make_unique_for_overwrite<std::uint8_t[]>(WindowSize);
            }
            WindowBytes =
                std::min<std::int64_t>(static_cast<std::int64_t>(WindowSize), FileSize - offset);
            if (!File.ReadAt(offset, Window.get(), static_cast<std::size_t>(WindowBytes))) {
                WindowStart = -1;
                return nullptr;
            }
            WindowStart = offset;
        }
        return Window.get() + (offset - WindowStart);
    }
};

// One archive as the comparison reads it, and the digests it took.
struct TSide {
    TAggArchive& Agg;
    TReader Reader;
    std::unordered_map<int, std::string> Digests;
    bool Opened = false;

    explicit TSide(TAggArchive& agg) : Agg(agg) {}

    bool Open() {
        if (!Opened) {
            Opened = Reader.Open(Agg.AggFileName);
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
            at->second = EntryDigest(Reader.File, Slot(i));
            if (at->second.empty()) {
                Agg.Messages().Show("Cannot read " + Agg.AggFileName);
            }
        }
        return at->second;
    }
};

// What a comparison of two entries of equal size found.
enum class EBytes : std::uint8_t { Same, Differ, OldUnread, NewUnread, Stopped };

// A comparison to make: the old and the new slot, and where the result stands in the list.
struct TCompare {
    int Old = -1;
    int New = -1;
    std::size_t At = 0;
};

EBytes CompareBytes(TReader& a, const TOCArray& x, TReader& b, const TOCArray& y) {
    TEntryContent left;
    TEntryContent right;
    if (!left.Open(a.File, x)) {
        return EBytes::OldUnread;
    }
    if (!right.Open(b.File, y)) {
        return EBytes::NewUnread;
    }
    for (std::uint32_t at = 0; at < left.Size();) {
        const std::size_t count =
            std::min<std::size_t>({left.RunLength(at), right.RunLength(at), WindowSize / 2});
        const std::uint8_t* p = a.At(left.FileOffset(at), count);
        if (p == nullptr) {
            return EBytes::OldUnread;
        }
        const std::uint8_t* q = b.At(right.FileOffset(at), count);
        if (q == nullptr) {
            return EBytes::NewUnread;
        }
        if (std::memcmp(p, q, count) != 0) {
            return EBytes::Differ;
        }
        at += static_cast<std::uint32_t>(count);
    }
    return EBytes::Same;
}

// Compares the entries of compares[first, last) with readers of their own.
void CompareRange(TAggArchive& older, TAggArchive& newer, const std::vector<TCompare>& compares,
                  std::size_t first, std::size_t last, std::vector<EBytes>& results) {
    if (first == last) {
        return;
    }
    TReader a;
    TReader b;
    const bool openA = a.Open(older.AggFileName);
    const bool openB = openA && b.Open(newer.AggFileName);
    for (std::size_t k = first; k < last; ++k) {
        if (!openA || !openB) {
            results[k] = openA ? EBytes::NewUnread : EBytes::OldUnread;
        } else if (newer.CancelRequested()) {
            results[k] = EBytes::Stopped;
        } else {
            const TCompare& c = compares[k];
            results[k] = CompareBytes(a, older.EntArray[static_cast<std::size_t>(c.Old)], b,
                                      newer.EntArray[static_cast<std::size_t>(c.New)]);
        }
    }
}

// Compares every entry pair of compares, on a few threads when they are many: the work is
// mostly the copy out of the page cache, which several cores share.
std::vector<EBytes> CompareAll(TAggArchive& older, TAggArchive& newer,
                               const std::vector<TCompare>& compares) {
    std::vector<EBytes> results(compares.size(), EBytes::Same);
    const std::size_t threads =
        compares.size() < ComparesPerThread
            ? 1
            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MostThreads);
    std::vector<std::thread> others;
    const std::size_t part = (compares.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t first = std::min(compares.size(), t * part);
        const std::size_t last = std::min(compares.size(), first + part);
        others.emplace_back(
            [&, first, last] { CompareRange(older, newer, compares, first, last, results); });
    }
    CompareRange(older, newer, compares, 0, std::min(part, compares.size()), results);
    for (std::thread& thread : others) {
        thread.join();
    }
    return results;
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
    std::vector<TCompare> compares;
    compares.reserve(static_cast<std::size_t>(std::min(older.EntCount(), newer.EntCount())));
    differences.reserve(static_cast<std::size_t>(older.EntCount()));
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
        // Entries of different sizes differ; the bytes of the others are compared below.
        if (a.Slot(i).Record.DataSize != b.Slot(j).Record.DataSize) {
            differences.push_back({EDifference::Changed, i, j});
        } else {
            compares.push_back({i, j, differences.size()});
            differences.push_back({EDifference::Changed, i, j});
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

    // The entries of equal size: those of the same bytes leave the list, or differ in their time
    // stamps only.
    const std::vector<EBytes> results = CompareAll(older, newer, compares);
    if (newer.StopIfCancelled()) {
        return false;
    }
    std::vector<bool> kept(differences.size(), true);
    for (std::size_t k = 0; k < compares.size(); ++k) {
        const TCompare& c = compares[k];
        switch (results[k]) {
        case EBytes::Differ:
            break;
        case EBytes::Same:
            if (times && a.Slot(c.Old).Record.TimeStamp != b.Slot(c.New).Record.TimeStamp) {
                differences[c.At].Kind = EDifference::TimeChanged;
            } else {
                kept[c.At] = false;
            }
            break;
        case EBytes::OldUnread:
        case EBytes::NewUnread:
        case EBytes::Stopped: {
            const TAggArchive& unread = results[k] == EBytes::OldUnread ? older : newer;
            older.Messages().Show("Cannot read " + unread.AggFileName);
            kept[c.At] = false;
            whole = false;
            break;
        }
        }
    }
    std::vector<TDifference> found;
    found.reserve(differences.size());
    for (std::size_t k = 0; k < differences.size(); ++k) {
        if (kept[k]) {
            found.push_back(differences[k]);
        }
    }
    differences = std::move(found);
    for (const int j : added) {
        if (!renamedTo[static_cast<std::size_t>(j)]) {
            differences.push_back({EDifference::Added, -1, j});
        }
    }
    return whole;
}

} // namespace qv
