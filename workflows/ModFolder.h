// Mod folders: writing one from the differences of two archives (each added or changed entry
// of the new archive as DIR/name, the manifest DIR/mod.txt, and with the base the old entries
// of changed and removed names as DIR/base/name), and the files of a folder without a manifest.
#pragma once

#include "archive/AggArchive.h"
#include "workflows/ArchiveDiff.h"

#include <string>
#include <vector>

namespace qv {

// Writes the mod folder dir (made when missing) of the differences of older and newer, which
// DiffArchives found; shows what fails through newer's message box. A name that stands twice
// in either archive cannot be told apart in a folder: "Duplicate entry " + name, and nothing is
// written. The manifest is written last, so that a folder whose files did not all come out is
// no mod. True when it was all written.
bool ExportMod(TAggArchive& older, TAggArchive& newer, const std::vector<TDifference>& differences,
               const std::string& dir, bool withBase);

// The paths of the files of dir that apply as sound files do without a manifest: the WAV files
// and, with soundFiles, the other sound files that a conversion reads (FLAC, Ogg, Opus, MP3).
std::vector<std::string> ModFolderFiles(const std::string& dir, bool soundFiles);

} // namespace qv
