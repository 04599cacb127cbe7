// A folder whose file system does not tell "a" from "A", on Linux too: an exFAT image in a
// temporary folder, mounted by FUSE through a loop device. That needs root, mkfs.exfat and
// mount.exfat-fuse; where one is missing, Mounted is false and Why tells what.
#pragma once

#include "tests/support/TempFolder.h"

#include <string>

namespace qvtest {

class TCaseBlindFolder {
public:
    TCaseBlindFolder();
    ~TCaseBlindFolder();
    TCaseBlindFolder(const TCaseBlindFolder&) = delete;
    TCaseBlindFolder& operator=(const TCaseBlindFolder&) = delete;

    bool Mounted() const { return !Device.empty() && IsMounted; }
    const std::string& Why() const { return Reason; }
    // Path of a file in the mounted folder.
    std::string File(const std::string& name) const { return Root + "/" + name; }

private:
    TTempFolder Temp;
    std::string Root = Temp.File("mounted");
    std::string Device; // the loop device the image is attached to
    bool IsMounted = false;
    std::string Reason;
};

} // namespace qvtest
