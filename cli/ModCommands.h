// qvagg diff and apply: the differences of two archives, a mod folder made of them, and a mod
// carried out on an archive or taken off it.
#pragma once

#include "cli/Commands.h"

#include <optional>
#include <string>

namespace qvcli {

struct TDiffOptions {
    bool Json = false;                 // an array of objects, one a line
    bool Nulls = false;                // the letter and each name ended by a NUL byte
    bool Times = false;                // entries that differ only in their time stamps too
    std::optional<std::string> Export; // the mod folder to write
    bool WithBase = false;             // and the base of what it changes, in DIR/base/
};

// Writes one line per difference of the archives older and newer to standard output. True
// when they hold the same entries (or, with Export, when the folder was written); trouble is
// shown, so that the exit status is 2.
bool DiffCommand(const std::string& older, const std::string& newer, const TDiffOptions& options,
                 TReporting report);

struct TApplyOptions {
    bool Reverse = false; // take the mod off
    bool Force = false;   // carry out the rest when entries conflict
    bool Convert = false; // a folder without a manifest: convert its sound files
};

// Carries out the mod folder dir on the archive in one rewrite (or takes it off).
bool ApplyCommand(const std::string& archive, const std::string& dir, const TApplyOptions& apply,
                  TReporting report, const TEditOptions& options);

} // namespace qvcli
