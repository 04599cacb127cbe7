// How each file of a batch of replacing files begins and ends, the same on every system: its
// new content started in a temporary file beside its target (or in place in this program's
// own folder), and finished with what it takes over from the file it replaces. Each system
// looks at what stands at a name in its ReplacingFiles.cpp.
#include "platform/ReplacingFiles.h"

#include <cerrno>

namespace qv {

bool TReplacingFiles::Start(const std::string& name, TBinaryFile& out) {
    Drop(out);
    LastError = 0;
    // The private folder was checked when it was opened and nobody sees its files before the
    // rebuild: a name that is not there yet is made in place, as a new file.
    if (Kind == EFolder::Own && out.Adopt(Folder.CreateFile(name), true)) {
        Current = name;
        CurrentTemporary = name;
        return true;
    }
    if (RefusesReplacement(name)) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryName(name, attempt);
        if (out.Adopt(Folder.CreateFile(candidate), true)) {
            Current = name;
            CurrentTemporary = candidate;
            return true;
        }
        LastError = errno; // before the look at the name, which sets its own
        if (!Folder.Exists(candidate)) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return false;
}

bool TReplacingFiles::Finish(TBinaryFile& out) {
    if (CurrentTemporary.empty()) {
        return false;
    }
    LastError = 0;
    bool ok = out.Flush();
    if (ok && Kind == EFolder::Users) {
        ok = TakeOver(out);
    }
    if (!ok) {
        LastError = errno;
    }
    TFileDescriptor kept = ok && Kind == EFolder::Users ? KeepForSync(out) : TFileDescriptor{};
    if (!out.Close() && ok) {
        LastError = errno;
        ok = false;
    }
    if (!ok) {
        Drop(out);
        return false;
    }
    Finished.push_back({CurrentTemporary, Current, std::move(kept)});
    Current.clear();
    CurrentTemporary.clear();
    return true;
}

} // namespace qv
