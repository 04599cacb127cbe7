// An opened folder, and the files in it reached relative to it: whoever renames the folder or
// puts a link in its place after it was opened cannot lead a later open, rename or removal
// elsewhere. Names are single file names, never paths; a link in the folder is never followed.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv {

class TFolderHandle {
public:
    TFolderHandle() = default;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    TFolderHandle(TFolderHandle&& other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& other) noexcept;
    ~TFolderHandle();

    // Opens the folder that the user named (a link to it is followed).
    bool Open(const std::string& path);

    enum class EPrivate { Ready, Unsafe, CannotCreate, InUse };
    // Opens a folder that holds this program's own files: made (mode 0700) when it is missing;
    // one that exists is taken only when it is a real folder (no link), owned by this user and
    // writable by nobody else, else Unsafe and nothing in it touched. It is locked for this
    // process alone (waiting for another one to let go), and taken only once the path
    // still names the folder that was locked. created tells whether this call made it.
    EPrivate OpenPrivate(const std::string& path, bool& created,
                         std::chrono::milliseconds wait = LockWait);

    void Close();
    bool IsOpen() const { return Fd.IsOpen(); }
    // Locks the folder itself (released with Close), waiting wait at the most: for a command
    // that makes a new file in it that no lock of a file guards yet. False when another
    // process still holds the lock then.
    bool Lock(ELockMode mode, std::chrono::milliseconds wait = LockWait) const;
    const std::string& Path() const { return FolderPath; }
    // The folder's descriptor, for the calls relative to it that this class does not wrap.
    int Descriptor() const { return Fd.Get(); }

    // Creates a new file (never an existing one, never through a link) for writing; -1 when it
    // cannot be made.
    int CreateFile(const std::string& name, mode_t mode = 0600) const;
    // Opens a regular file that has no other name, for reading; -1 otherwise.
    int OpenSoleFile(const std::string& name) const;
    // True when anything (a file, a folder, a link) stands at name.
    bool Exists(const std::string& name) const;
    // Removes what stands at name unless it is a folder.
    bool Remove(const std::string& name) const;
    bool Rename(const std::string& from, const std::string& to) const;
    // Makes the renames in the folder durable.
    bool Sync() const;
    // Removes a mark file, which tells what the folder holds, only once the removals before it
    // are on the disk, so that a power cut never leaves the files without their mark.
    void RemoveMark(const std::string& name) const;
    // The names in the folder, but "." and "..", and whether each is a folder.
    struct TName {
        std::string Name;
        bool IsFolder = false;
    };
    std::vector<TName> Names() const;

private:
    // The system's own open of the folder at path (not empty) as a descriptor; -1 when it
    // names no folder that can be opened.
    static int OpenFolder(const std::string& path);

    TFileDescriptor Fd;
    std::string FolderPath;
#ifdef _WIN32
    // The files of the folder are reached by path: the handle, open on the folder, keeps it
    // from being renamed or removed meanwhile. The lock of a private folder is a named object
    // of the system that stands for the folder's identity.
    std::string In(const std::string& name) const;
    mutable void* NamedLock = nullptr;
#endif
};

} // namespace qv
