/*
 * Finds the place of a name through a hash table with linear probing, kept once for exact names
 * and, if asked for, once for folded ones. Names, Places and Hashes run in parallel, and a slot
 * holds only an index into them. The slot count is a power of two and at most half the slots are
 * taken, which is what lets SlotOf mask the hash and be sure to meet a free slot.
 */
#include "workflows/NameIndex.h"

#include <algorithm>
#include <functional>

namespace qv {

namespace {

char FoldByte(char c) {
    // Folds ASCII letters only and never changes the length, so HoldsFolded can test the size
    // before it folds the name.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string FoldCase(std::string name) {
    for (char& c : name) {
        c = FoldByte(c);
    }
    return name;
}

void TNameIndex::Reserve(std::size_t count) {
    Exact.Reserve(count);
    if (WithFolded) {
        Folded.Reserve(count);
    }
}

void TNameIndex::Add(const std::string& name, int place) {
    Exact.Insert(name, place);
    if (WithFolded) {
        Folded.Insert(FoldCase(name), place);
    }
}

void TNameIndex::Clear() {
    Exact.Clear();
    Folded.Clear();
    IsBuilt = false;
}

int TNameIndex::Find(const std::string& name) const {
    return Exact.Find(name);
}

bool TNameIndex::HoldsFolded(const std::string& name) const {
    const char first = name.empty() ? '\0' : FoldByte(name[0]);
    return Folded.MayHold(static_cast<unsigned char>(first), name.size()) &&
           Folded.Find(FoldCase(name)) >= 0;
}

namespace {

constexpr std::size_t FewestSlots = 16;

std::uint32_t TagOf(std::size_t hash) {
    // The low bits of the hash choose the slot, so the tag takes the high ones. Widening first
    // keeps the shift valid where size_t has 32 bits; tags are then all 0 and the full hash
    // decides.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
}

constexpr std::size_t LargestSizeTold = 127;

bool Has(const auto& bits, std::size_t bit) {
    return (bits[bit / 64] >> (bit % 64) & 1U) != 0;
}

void Set(auto& bits, std::size_t bit) {
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

std::size_t SlotsFor(std::size_t count) {
    std::size_t slots = FewestSlots;
    // Up to 8 names get 16 slots; 9 need 18 and so get 32.
    while (slots < 2 * count) {
        slots *= 2;
    }
    return slots;
}

} // namespace

bool TNameIndex::TTable::MayHold(unsigned char first, std::size_t size) const {
    return Has(FirstBytes, first) && Has(Sizes, std::min(size, LargestSizeTold));
}

void TNameIndex::TTable::Mark(std::string_view name) {
    Set(FirstBytes, name.empty() ? 0U : static_cast<unsigned char>(name[0]));
    Set(Sizes, std::min(name.size(), LargestSizeTold));
}

void TNameIndex::TTable::Reserve(std::size_t count) {
    Names.reserve(count);
    Places.reserve(count);
    Hashes.reserve(count);
    if (SlotsFor(count) > Slots.size()) {
        Spread(SlotsFor(count));
    }
}

void TNameIndex::TTable::Insert(std::string name, int place) {
    // Also gives an empty table its first slots, which SlotOf needs.
    if (2 * (Names.size() + 1) > Slots.size()) {
        Spread(SlotsFor(Names.size() + 1));
    }
    const std::size_t hash = std::hash<std::string_view>{}(name);
    const std::size_t slot = SlotOf(name, hash);
    // A taken slot means the name is already held; its first place stays.
    if (Slots[slot].At >= 0) {
        if (FirstDouble < 0) {
            FirstDouble = place;
        }
        return;
    }
    Slots[slot] = {static_cast<std::int32_t>(Names.size()), TagOf(hash)};
    // Must come before the move below, which empties name.
    Mark(name);
    Names.push_back(std::move(name));
    Places.push_back(place);
    Hashes.push_back(hash);
}

int TNameIndex::TTable::Find(std::string_view name) const {
    // Without slots the mask in SlotOf would wrap round.
    if (Slots.empty() ||
        !MayHold(name.empty() ? 0U : static_cast<unsigned char>(name[0]), name.size())) {
        return -1;
    }
    const std::int32_t at = Slots[SlotOf(name, std::hash<std::string_view>{}(name))].At;
    return at < 0 ? -1 : Places[static_cast<std::size_t>(at)];
}

void TNameIndex::TTable::Clear() {
    Names.clear();
    Places.clear();
    Hashes.clear();
    Slots.clear();
    FirstDouble = -1;
    FirstBytes = {};
    Sizes = {};
}

std::size_t TNameIndex::TTable::SlotOf(std::string_view name, std::size_t hash) const {
    const std::size_t mask = Slots.size() - 1;
    const std::uint32_t tag = TagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const TSlot& there = Slots[slot];
        if (there.At < 0) {
            return slot;
        }
        const auto k = static_cast<std::size_t>(there.At);
        if (there.Tag == tag && Hashes[k] == hash && Names[k] == name) {
            return slot;
        }
    }
}

void TNameIndex::TTable::Spread(std::size_t slotCount) {
    Slots.assign(slotCount, TSlot{});
    const std::size_t mask = slotCount - 1;
    for (std::size_t k = 0; k < Names.size(); ++k) {
        std::size_t slot = Hashes[k] & mask;
        // The names held are distinct, so a free slot is enough and none are compared.
        while (Slots[slot].At >= 0) {
            slot = (slot + 1) & mask;
        }
        Slots[slot] = {static_cast<std::int32_t>(k), TagOf(Hashes[k])};
    }
}

} // namespace qv
