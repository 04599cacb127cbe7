// One slot of the entry table EntArray.
#pragma once

#include "archive/AggFormat.h"
#include "platform/EntryNames.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// What the loader found wrong with an entry. Such an entry is listed (its sound may still be
// wanted) but is never extracted, and no command rewrites an archive that holds one.
enum class EEntryProblem {
    None,
    Damaged,    // its data lies outside the archive
    UnsafeName, // its name is no plain file name
};

// Where a rewrite straight from the archive (RewriteArchive on the direct road) takes a slot's
// content from; the work-folder road takes every entry's from its work file.
enum class EContentSource : std::uint8_t {
    Archive,     // its stream in the loaded archive
    Replacement, // ContentFile, given by a replace
    Addition,    // ContentFile, given by an add
};

struct TOCArray {
    TEntryRecord Record;
    // The engine's text of the name (platform/EntryNames.h), without the NUL; NameLen counts
    // its stored bytes and the NUL.
    std::string Name;
    // The stored bytes of a name whose text is a stand-in (EntryNameText); empty otherwise.
    std::string StandInBytes;
    std::int32_t RecordPos = 0;
    std::array<std::uint8_t, DisplacedByteCount> DisplacedBytes{};
    EEntryProblem Problem = EEntryProblem::None;
    EContentSource Source = EContentSource::Archive;
    std::string ContentFile;
    // The content itself, where a replace or an add converted ContentFile's sound: written in
    // its place.
    std::shared_ptr<const std::vector<std::uint8_t>> ContentBytes;
};

// The bytes the archive stores the entry's name as.
inline std::string StoredNameOf(const TOCArray& entry) {
    if (!entry.StandInBytes.empty()) {
        return entry.StandInBytes;
    }
    return StoredEntryName(entry.Name).value_or(entry.Name);
}

} // namespace qv
