// The manifest of a mod folder, DIR/mod.txt: what the mod changes in an archive, entry by entry,
// with the size and SHA-256 of each entry's content before (the base) and after. Plain text:
//
//   qvagg mod 1
//   change NAME BASE-SIZE BASE-SHA256 SIZE SHA256
//   add NAME SIZE SHA256 TIME-STAMP
//   remove NAME BASE-SIZE BASE-SHA256 TIME-STAMP FOLLOWS
//   rename NAME NEW-NAME SIZE SHA256
//
// one change a line, fields parted by one space; lines that start with # and empty lines are
// left out. A name is the bytes the archive stores it as (so that a mod made on one system
// applies on another), each byte that is no printable ASCII, the space and the backslash written
// as \xHH; a name that is just "-" is written \x2d, for "-" stands for no name. TIME-STAMP is the
// entry's (seconds since 1970, as stored); FOLLOWS names the base entry right before a removed one
// ("-" when it was the first), where taking the mod off puts it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* ManifestName = "mod.txt";
inline constexpr const char* BaseFolderName = "base";
inline constexpr int ManifestVersion = 1;
// A manifest is read whole; one larger than this is refused before it is read.
inline constexpr std::int64_t MaxManifestSize = 64 * 1024 * 1024;

enum class EModChange { Change, Add, Remove, Rename };

// An entry's content as a mod knows it.
struct TContentId {
    std::uint32_t Size = 0;
    std::string Sha256;
    bool operator==(const TContentId&) const = default;
};

// Names as the engine holds them (platform/EntryNames.h).
struct TModChange {
    EModChange Kind = EModChange::Change;
    std::string Name;                     // the base's name; an added entry's own
    std::string NewName;                  // a rename's new name
    TContentId Before;                    // change, remove, rename
    TContentId After;                     // change, add, rename (the same as Before)
    std::int32_t TimeStamp = 0;           // add: the new entry's; remove: the base entry's
    std::optional<std::string> Follows{}; // remove: the base entry before it; none: the first
};

struct TModManifest {
    std::vector<TModChange> Changes;
};

std::string EscapeName(const std::string& name);
// False when text is no escaped name.
bool UnescapeName(const std::string& text, std::string& name);

// The manifest's text; empty with the name in unstored when a name has no stored bytes.
std::optional<std::string> ManifestText(const TModManifest& manifest, std::string& unstored);

// What is wrong with a manifest: Line, the first bad line (from 1; 0: no version line of a
// version this program reads), and Unheld, that line's escaped name that the system cannot
// hold as an entry's name, when that is what is wrong.
struct TManifestFault {
    int Line = 0;
    std::string Unheld;
};

// The manifest of text; empty with fault when text is none.
std::optional<TModManifest> ParseManifest(const std::string& text, TManifestFault& fault);

} // namespace qv
