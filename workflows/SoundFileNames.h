// The sound files that are no WAV files but may stand in the WAV list to be converted (FLAC,
// Ogg Vorbis, Opus, MP3), known by their extensions, and the entry name such a file goes by.
// The list is kept here once: the open dialog's filter and qvagg's help are made from it.
#pragma once

#include <span>
#include <string>

namespace qv {

// The extensions, lower case, without the dot.
std::span<const char* const> SoundFileExtensions();
// The kinds' names as texts give them ("FLAC", "Ogg", ...), joined by between, the last two
// by last: SoundFileKinds(", ", " and ") is "FLAC, Ogg, Opus and MP3".
std::string SoundFileKinds(const std::string& between, const std::string& last);
// Whether the file name ends in one of them, case ignored.
bool IsSoundFileName(const std::string& fileName);
// The WAV name of the entry that a file converted to an entry goes by: "door.flac" gives
// "door.wav"; other names are their own.
std::string EntryNameForFile(const std::string& fileName);

} // namespace qv
