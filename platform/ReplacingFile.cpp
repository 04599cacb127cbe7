/*
 * Replaces a single file by driving a TReplacingFiles that holds just one. Begin resolves the
 * target, opens its folder and starts the temporary file in Out; the caller then writes to Out and
 * calls Commit, which finishes the file and puts it in place. Every Commit that had something
 * started ends in Abandon, so another replacement needs a new Begin. A non-empty TempPath marks a
 * replacement as started.
 */
#include "platform/ReplacingFile.h"

#include "platform/Paths.h"

#include <cerrno>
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
    LastError = 0;
    std::error_code ec;
    Target = target;
    if (followLinks && fs::is_symlink(PathOf(target), ec)) {
        // The final file's own path is needed, since the temporary file has to stand in that
        // file's folder, not the link's. A link that leads nowhere fails here.
        Target = TextOf(fs::canonical(PathOf(target), ec));
        if (ec) {
            LastError = ec.value();
            return false;
        }
    }
    if (!Folder.Open(FolderOf(Target))) {
        LastError = errno;
        return false;
    }
    Files = std::make_unique<TReplacingFiles>(Folder, TReplacingFiles::EFolder::Users);
    if (!Files->Start(FileNameOf(Target), Out)) {
        // The error is read before Abandon destroys Files, which holds it.
        LastError = Files->Error();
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
        // A failed Finish is entered as a failed commit, so the lines below treat both cases alike
        // and CheckBeforeRename is not asked.
        committed.Failed.push_back(Target);
        committed.Errors.push_back(Files->Error());
    }
    LastError = committed.Errors.empty() ? 0 : committed.Errors.front();
    Stopped = committed.Stopped;
    const bool done = !committed.Stopped && committed.Failed.empty();
    TempPath.clear();
    // Abandon leaves LastError and Stopped alone, so the caller can still ask why the commit
    // failed.
    Abandon();
    return done;
}

void TReplacingFile::RemoveStaleTemporaries() const {
    if (!Files || TempPath.empty()) {
        return;
    }
    const std::string name = FileNameOf(Target);
    // The name of the running temporary file is passed along so that it is spared.
    TReplacingFiles::RemoveStale(
        Folder, [&](const std::string& targetName) { return targetName == name; },
        Files->StartedTemporary());
}

void TReplacingFile::RemoveStaleTemporariesOf(const std::string& target) {
    std::error_code ec;
    std::string resolved = target;
    if (fs::is_symlink(PathOf(target), ec)) {
        resolved = TextOf(fs::canonical(PathOf(target), ec));
        if (ec) {
            return;
        }
    }
    TFolderHandle folder;
    if (!folder.Open(FolderOf(resolved))) {
        return;
    }
    const std::string name = FileNameOf(resolved);
    TReplacingFiles::RemoveStale(folder,
                                 [&](const std::string& targetName) { return targetName == name; });
}

void TReplacingFile::Abandon() {
    // Out is closed before Files drops the temporary file, and Folder, which Files was built on,
    // is closed after it.
    Out.Close();
    Files.reset(); // drops what it did not put in place
    Folder.Close();
    TempPath.clear();
}

} // namespace qv
