#include "platform/EntryNames.h"

#include "platform/win32/WinFiles.h"

namespace qv {

namespace {

// The wide text of bytes in code page, with flags; empty when they cannot be turned.
std::wstring WideOf(const std::string& bytes, UINT codePage, DWORD flags) {
    const int size = ::MultiByteToWideChar(codePage, flags, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                          wide.data(), size);
    return wide;
}

// The ANSI code page's bytes of wide text; none when a character has no byte of its own there
// (the call would put the default character, or the nearest letter, in its place).
std::optional<std::string> AnsiOf(const std::wstring& wide) {
    // A system whose ANSI code page is UTF-8 holds every character, and takes neither the
    // default-character check nor the best-fit flag.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* check = utf8 ? nullptr : &usedDefault;
    const int size = ::WideCharToMultiByte(
        CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, check);
    if (size <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          size, nullptr, check);
    if (usedDefault) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

bool EntryNameText(const std::string& stored, std::string& text) {
    if (stored.empty()) {
        text.clear();
        return true;
    }
    const std::wstring wide = WideOf(stored, CP_ACP, MB_ERR_INVALID_CHARS);
    if (!wide.empty() && AnsiOf(wide) == stored) {
        text = win::Utf8(wide);
        return true;
    }
    // Bytes that do not map are shown as U+FFFD.
    text = win::Utf8(WideOf(stored, CP_ACP, 0));
    return false;
}

std::optional<std::string> StoredEntryName(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    const std::wstring wide = WideOf(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> stored = AnsiOf(wide);
    // Only bytes that read back as the same text: no code page's quirk renames an entry.
    if (!stored || WideOf(*stored, CP_ACP, MB_ERR_INVALID_CHARS) != wide) {
        return std::nullopt;
    }
    return stored;
}

} // namespace qv
