/*
 * Holds a folder open, with a lock where asked, while files in it are created, opened, renamed and
 * removed by name. OpenPrivate makes or checks the folder, takes a named lock built from its
 * volume and index, and then looks the path up again to see that it still leads to the same
 * folder. Calls on entries build their paths from FolderPath through In, so they go by name and
 * not through the open handle. Close gives up descriptor, lock and path together.
 */
#include "platform/FolderHandle.h"

#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <aclapi.h>
#include <io.h>
#include <memory>
#include <sddl.h>
#include <thread>
#include <utility>

namespace qv {

namespace {

// The folder, opened as itself: a reparse point at path is opened, not followed.
constexpr DWORD FolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The user that runs this process, and the owner that the files it creates get (the same, or
// the administrators' group for a process run as administrator).
struct TUser {
    // User and Owner point into these two buffers, so they are valid only while the buffers live.
    // Moving the struct keeps them valid, since the heap blocks stay where they are.
    std::unique_ptr<std::uint8_t[]> UserData;
    std::unique_ptr<std::uint8_t[]> OwnerData;
    PSID User = nullptr;
    PSID Owner = nullptr;
};

// Asks twice: the first call only reports the size needed, the second fills a buffer of that size.
// The result is null when either step fails.
std::unique_ptr<std::uint8_t[]> TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) {
        return nullptr;
    }
    auto data = std::make_unique<std::uint8_t[]>(size);
    if (!::GetTokenInformation(token, kind, data.get(), size, &size)) {
        return nullptr;
    }
    return data;
}

// What cannot be read stays null: IsUser then finds no match for that part, and
// CreatePrivateFolder refuses to work without User.
TUser CurrentUser() {
    TUser user;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    user.UserData = TokenInfo(token, TokenUser);
    user.OwnerData = TokenInfo(token, TokenOwner);
    ::CloseHandle(token);
    if (user.UserData) {
        user.User = reinterpret_cast<TOKEN_USER*>(user.UserData.get())->User.Sid;
    }
    if (user.OwnerData) {
        user.Owner = reinterpret_cast<TOKEN_OWNER*>(user.OwnerData.get())->Owner;
    }
    return user;
}

bool IsUser(PSID sid, const TUser& user) {
    return sid != nullptr && ((user.User != nullptr && ::EqualSid(sid, user.User)) ||
                              (user.Owner != nullptr && ::EqualSid(sid, user.Owner)));
}

// Write entries for these two accounts are tolerated by IsPrivateFolder. As the folder's owner
// they count only if IsUser matches them.
bool IsSystemAccount(PSID sid) {
    return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Creates the folder with a list of rights that lets only this user in.
bool CreatePrivateFolder(const std::string& path, const TUser& user) {
    LPWSTR sid = nullptr;
    if (user.User == nullptr || !::ConvertSidToStringSidW(user.User, &sid)) {
        return false;
    }
    // D:P shuts out rights inherited from the parent folder, OICI hands the entry on to files and
    // subfolders, and FA is full access. For the SID S-1-5-18 the text is
    // D:P(A;OICI;FA;;;S-1-5-18).
    const std::wstring rights = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = ::CreateDirectoryW(win::WidePath(path).c_str(), &attributes) != 0;
    // Kept over LocalFree, which may change it: OpenPrivate reads the last error to tell a folder
    // that already exists from a real failure.
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return made;
}

// True when the folder is owned by this user and nobody else may write into it.
bool IsPrivateFolder(HANDLE folder, const TUser& user) {
    PSID owner = nullptr;
    PACL rights = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &rights, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // A null list grants everyone full access, so it fails here, which also keeps the loop from
    // reading through it. A list with no entries grants nothing and passes.
    bool private_ = IsUser(owner, user) && rights != nullptr;
    // WRITE_DAC and WRITE_OWNER count as writing because their holder can grant itself the rest.
    constexpr DWORD WriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                  WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; private_ && i < rights->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(rights, i, &entry)) {
            private_ = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID lies inside the entry itself and begins at SidStart, so the address of that
        // field is the SID.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & WriteRights) != 0 && !IsUser(sid, user) && !IsSystemAccount(sid)) {
            private_ = false;
        }
    }
    ::LocalFree(descriptor);
    return private_;
}

// The name of the lock that stands for the folder with this identity.
std::wstring LockName(const win::TFileInfo& info) {
    // Volume 7 and index 42 end the name in -7-42. The path plays no part, so two paths to one
    // folder share one lock.
    return L"Local\\QuorvaneWorkFolder-" + std::to_wstring(info.Volume) + L"-" +
           std::to_wstring(info.Index);
}

// The named object that stands for a lock, made by this process alone: nullptr when another
// process still holds it at the deadline.
HANDLE TakeNamedLock(const std::wstring& name, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The mutex is never waited on: that its name exists is the lock. A handle to an object
        // that already existed must be closed before the next try, or it would keep the name alive
        // after the holder has gone. The system drops the object with its last handle, so a
        // process that dies frees the lock.
        HANDLE lock = ::CreateMutexW(nullptr, FALSE, name.c_str());
        if (lock != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return lock;
        }
        if (lock != nullptr) {
            ::CloseHandle(lock);
        }
        // Checked after the attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

// A folder cannot take a byte-range lock on Windows: the named object of its identity stands
// for it, for readers and writers alike.
bool TFolderHandle::Lock(ELockMode, std::chrono::milliseconds wait) const {
    if (!Fd.IsOpen()) {
        return false;
    }
    // Already held, perhaps since OpenPrivate. Another attempt would meet this object's own mutex
    // and fail at the deadline.
    if (NamedLock != nullptr) {
        return true;
    }
    const win::TFileInfo info = win::InfoOf(win::HandleOf(Fd.Get()));
    if (!info.Known) {
        return false;
    }
    NamedLock = TakeNamedLock(LockName(info), std::chrono::steady_clock::now() + wait);
    return NamedLock != nullptr;
}

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept
    : Fd(std::move(other.Fd)), FolderPath(std::move(other.FolderPath)),
      NamedLock(std::exchange(other.NamedLock, nullptr)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
    if (this != &other) {
        // The old lock has to go first, or its handle would be lost and its folder would stay
        // locked until the process ends.
        Close();
        Fd = std::move(other.Fd);
        FolderPath = std::move(other.FolderPath);
        NamedLock = std::exchange(other.NamedLock, nullptr);
    }
    return *this;
}

TFolderHandle::~TFolderHandle() {
    Close();
}

// The lock goes after the descriptor, so whoever takes it next does not find the folder still open
// here. A second call finds nothing left to do.
void TFolderHandle::Close() {
    Fd.Reset();
    if (NamedLock != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(NamedLock));
        NamedLock = nullptr;
    }
    FolderPath.clear();
}

std::string TFolderHandle::In(const std::string& name) const {
    return FolderPrefix(FolderPath.empty() ? "." : FolderPath) + name;
}

int TFolderHandle::OpenFolder(const std::string& path) {
    // Without FILE_SHARE_DELETE: nobody renames the folder while it is open.
    const HANDLE handle =
        ::CreateFileW(win::WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The attributes come from the open handle, so the check and the descriptor returned concern
    // the same object. Unlike in OpenPrivate, a link at path is followed.
    const win::TFileInfo info = win::InfoOf(handle);
    if (!info.Known || (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
        return -1;
    }
    return win::DescriptorOf(handle, false);
}

// One deadline covers all rounds of the loop. After any result but Ready this object is left
// closed, with no lock and no path.
TFolderHandle::EPrivate TFolderHandle::OpenPrivate(const std::string& path, bool& created,
                                                   std::chrono::milliseconds wait) {
    Close();
    created = false;
    const TUser user = CurrentUser();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Set anew in each round: a folder made in an earlier round may be gone, and one found in
        // its place has to pass IsPrivateFolder.
        bool made = false;
        if (CreatePrivateFolder(path, user)) {
            made = true;
        } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return EPrivate::CannotCreate;
        }
        // READ_CONTROL is what lets IsPrivateFolder read the owner and the rights through this
        // handle.
        const HANDLE handle =
            win::OpenHandle(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                            OPEN_EXISTING, FolderFlags);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND &&
                std::chrono::steady_clock::now() < deadline) {
                continue; // removed again by the command before this one
            }
            return EPrivate::CannotCreate;
        }
        const win::TFileInfo info = win::InfoOf(handle);
        if (!info.Known) {
            ::CloseHandle(handle);
            return EPrivate::CannotCreate;
        }
        if ((info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ::CloseHandle(handle);
            return EPrivate::Unsafe; // a link leads elsewhere
        }
        if ((info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::CloseHandle(handle);
            return EPrivate::CannotCreate; // a file in the way is simply no folder
        }
        if (!made && !IsPrivateFolder(handle, user)) {
            ::CloseHandle(handle);
            return EPrivate::Unsafe;
        }
        HANDLE lock = TakeNamedLock(LockName(info), deadline);
        if (lock == nullptr) {
            ::CloseHandle(handle);
            return EPrivate::InUse;
        }
        // The lock's name needs the identity, so the folder is opened before it is locked, and in
        // between the last holder may have removed it. If the handle has index 42 and path now
        // leads to index 57, the lock stands for a folder that path no longer reaches.
        const win::TFileInfo now = win::InfoOf(path);
        if (now.Known && now.Volume == info.Volume && now.Index == info.Index &&
            (now.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            Fd.Reset(win::DescriptorOf(handle, false));
            if (!Fd.IsOpen()) {
                ::CloseHandle(lock);
                return EPrivate::CannotCreate;
            }
            NamedLock = lock;
            FolderPath = path;
            created = made;
            return EPrivate::Ready;
        }
        // The command that held it removed it meanwhile: start again with a new one.
        ::CloseHandle(lock);
        ::CloseHandle(handle);
        if (std::chrono::steady_clock::now() >= deadline) {
            return EPrivate::InUse;
        }
    }
}

int TFolderHandle::CreateFile(const std::string& name, mode_t mode) const {
    if (!IsPlainFileName(name)) {
        return -1;
    }
    // Any write bit makes a normal file: 0600 & 0222 is 0200, while 0444 & 0222 is 0 and gives a
    // read-only one. The handle that creates a read-only file can still write to it.
    const DWORD attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    return win::DescriptorOf(win::OpenHandle(In(name), GENERIC_WRITE, CREATE_NEW, attributes),
                             true);
}

int TFolderHandle::OpenSoleFile(const std::string& name) const {
    if (!IsPlainFileName(name)) {
        return -1;
    }
    const HANDLE handle =
        win::OpenHandle(In(name), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    const win::TFileInfo info = win::InfoOf(handle);
    // A link was opened as itself, so it shows here and is refused. More than one hard link means
    // that the content can also be reached under another name.
    if (!info.Known || ::GetFileType(handle) != FILE_TYPE_DISK ||
        (info.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.Links != 1) {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
        return -1;
    }
    return win::DescriptorOf(handle, false);
}

// True for folders and links too; a failed query counts as absent.
bool TFolderHandle::Exists(const std::string& name) const {
    return ::GetFileAttributesW(win::WidePath(In(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TFolderHandle::Remove(const std::string& name) const {
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(In(name)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    return ::DeleteFileW(win::WidePath(In(name)).c_str()) != 0;
}

bool TFolderHandle::Rename(const std::string& from, const std::string& to) const {
    return ::MoveFileExW(win::WidePath(In(from)).c_str(), win::WidePath(In(to)).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Renames are written through; Windows has no sync of a folder. So a mark (RemoveMark) goes
// after the removals before it, in that order, and no more than that is promised here.
bool TFolderHandle::Sync() const {
    return Fd.IsOpen();
}

// A search that cannot start gives an empty list, the same as an empty folder.
std::vector<TFolderHandle::TName> TFolderHandle::Names() const {
    std::vector<TName> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(win::WidePath(In("*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = win::Utf8(found.cFileName);
        if (name == "." || name == "..") {
            continue;
        }
        // A junction or a link to a folder carries the directory attribute too, but is listed as
        // no folder, so a caller that descends by this flag stays inside.
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        names.push_back({name, isFolder});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

} // namespace qv
