// Entry names are bytes in the archive; the engine holds them as the text of the system's file
// names. On Windows the bytes are in the ANSI code page, as the game reads them there, and the
// text is UTF-8 like every path of the engine; elsewhere a name's bytes are its file name's bytes.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The text of a name stored as bytes into text; false when the bytes are no name of the code
// page that would be stored again as the same bytes (text then holds a stand-in to show).
bool EntryNameText(const std::string& stored, std::string& text);

// The bytes a name's text is stored as; none when the code page cannot hold the text.
std::optional<std::string> StoredEntryName(const std::string& text);

} // namespace qv
