/*
 * Each step of the set-up is a shell command, and its exit status decides whether the next one
 * runs. The first failure leaves its reason and ends the constructor, and the destructor undoes
 * only the steps that were reached, the mount before the device under it.
 */
#include "tests/support/CaseBlindFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qvtest {

namespace {

// A quote inside the text closes the quoted part, adds an escaped quote and opens a new part: it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The first line that command prints; empty when it fails.
std::string FirstLine(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose stands first so that it runs even when nothing was read; a failed command's output is
    // dropped.
    const bool ok = ::pclose(pipe) == 0 && read;
    std::string text = ok ? line : "";
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

TCaseBlindFolder::TCaseBlindFolder() {
    if (::geteuid() != 0) {
        Reason = "needs root to attach a loop device and mount it";
        return;
    }
    const std::string image = Temp.File("exfat.img");
    std::filesystem::create_directory(Root);
    if (!Run("truncate -s 16M " + Quoted(image)) || !Run("mkfs.exfat " + Quoted(image))) {
        Reason = "mkfs.exfat cannot make an exFAT image";
        return;
    }
    Device = FirstLine("losetup -f --show " + Quoted(image));
    if (Device.empty()) {
        Reason = "no loop device for the image";
        return;
    }
    IsMounted = Run("mount.exfat-fuse " + Quoted(Device) + " " + Quoted(Root));
    if (!IsMounted) {
        Reason = "mount.exfat-fuse cannot mount the image";
    }
}

TCaseBlindFolder::~TCaseBlindFolder() {
    if (IsMounted) {
        Run("umount " + Quoted(Root));
    }
    // Asked apart from IsMounted, since a failed mount leaves the device attached.
    if (!Device.empty()) {
        Run("losetup -d " + Quoted(Device));
    }
}

} // namespace qvtest
