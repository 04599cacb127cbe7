/*
 * Identifies a file by volume and index; an unknown one gets the empty identity.
 */
#include "platform/FileIdentity.h"

#include "platform/win32/WinFiles.h"

namespace qv {

TFileIdentity IdentityOf(const std::string& path) {
    const win::TFileInfo info = win::InfoOf(path);
    if (!info.Known) {
        return {};
    }
    return {info.Volume, info.Index};
}

} // namespace qv
