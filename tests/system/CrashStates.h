// What a power cut may leave of a folder while a command runs. The command's file-system calls
// are recorded (strace); from them every state that the persistence rules of a POSIX file system
// allow is built at each moment: a write that no fsync of its file covered may be lost (the later
// ones of the same file with it), and a change of a folder's names that no fsync of the folder
// covered may be lost, in any order that keeps the history of each name (a name's later change
// persists only with its earlier ones, a folder's content only with the folder).
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// A folder's files (and folders, with no content) by their paths relative to it, and which
// names are names of one file.
struct TFolderState {
    std::map<std::string, TBytes> Files;
    std::vector<std::string> Folders;
    // Each set of two or more paths of one file, sorted, and the sets sorted.
    std::vector<std::vector<std::string>> Linked;
    bool operator==(const TFolderState&) const = default;
};

// Everything under root, as it stands now.
TFolderState ReadFolderState(const std::string& root);
// Makes root hold exactly state (root itself is made anew), the linked names as hard links.
void WriteFolderState(const std::string& root, const TFolderState& state);

// Runs qvagg with args in folder (its working folder), its output thrown away; its exit status.
int RunQvaggIn(const std::string& folder, const std::vector<std::string>& args);

// True when strace can be run here.
bool CanTrace();

struct TRecordedRun {
    int Status = -1;                       // qvagg's exit status
    std::string Problem;                   // why the record could not be read, when it could not
    TFolderState Before;                   // root before the run
    TFolderState After;                    // root after it
    std::vector<TFolderState> CrashStates; // the distinct states a power cut may leave
    std::vector<TFolderState> ExitStates;  // those a power cut after the run's exit may leave
};

// Runs qvagg with args in root (its working folder) under strace and builds the states that a
// power cut at any moment of the run may leave of root. The states are drawn from all allowed
// ones with seed where there are too many to build each; the ones at the edges (nothing unsynced
// kept, every name change kept without the unsynced data, everything kept) are always there.
TRecordedRun RecordCrashStates(const std::string& root, const std::vector<std::string>& args,
                               unsigned seed);

} // namespace qvtest
