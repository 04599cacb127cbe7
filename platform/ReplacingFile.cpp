/*
 * Replaces one file by way of TReplacingFiles: Begin opens the target's folder and starts the
 * temporary file, the caller fills Out, and Commit finishes and renames it. A non-empty TempPath
 * marks a replacement under way; without one, Commit returns false and RemoveStaleTemporaries does
 * nothing. Commit ends in Abandon, so Begin can follow again.
 */
#include "platform/ReplacingFile.h"

#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

std::string TReplacingFile::TemporaryName(const std::string& target, unsigned attempt) {
    return TReplacingFiles::TemporaryName(target, attempt);
}

TReplacingFile::~TReplacingFile() {
    Abandon();
}

bool TReplacingFile::Begin(const std::string& target, bool followLinks) {
    Abandon();
    std::error_code ec;
    Target = target;
    if (followLinks && fs::is_symlink(PathOf(target), ec)) {
        // Resolved in full, so that the temporary file is made in the folder of the file that the
        // link names. A dangling link fails here.
        Target = TextOf(fs::canonical(PathOf(target), ec));
        if (ec) {
            return false;
        }
    }
    if (!Folder.Open(FolderOf(Target))) {
        return false;
    }
    Files = std::make_unique<TReplacingFiles>(Folder, TReplacingFiles::EFolder::Users);
    if (!Files->Start(FileNameOf(Target), Out)) {
        Abandon();
        return false;
    }
    TempPath = FolderPrefix(FolderOf(Target)) + Files->StartedTemporary();
    return true;
}

bool TReplacingFile::Commit() {
    if (!Files || TempPath.empty()) {
        return false;
    }
    Stopped = false;
    TReplacingFiles::TCommitted committed;
    if (Files->Finish(Out)) {
        committed = Files->Commit(CheckBeforeRename);
    } else {
        committed.Failed.push_back(Target);
    }
    Stopped = committed.Stopped;
    const bool done = !committed.Stopped && committed.Failed.empty();
    TempPath.clear();
    Abandon();
    return done;
}

void TReplacingFile::RemoveStaleTemporaries() const {
    if (!Files || TempPath.empty()) {
        return;
    }
    const std::string name = FileNameOf(Target);
    TReplacingFiles::RemoveStale(
        Folder, [&](const std::string& targetName) { return targetName == name; },
        Files->StartedTemporary());
}

void TReplacingFile::Abandon() {
    Out.Close();
    // Has to come before Folder.Close(), because Files was built on Folder.
    Files.reset(); // drops what it did not put in place
    Folder.Close();
    TempPath.clear();
}

} // namespace qv
