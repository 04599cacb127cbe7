/*
 * Writes a mod's list of changes as text and reads it back. On the way out a name goes from its
 * held form to its stored bytes and then to escaped text; on the way in ParseName takes the same
 * steps backwards. Lines are split at single spaces, which works only because escaping leaves no
 * space inside a name. ManifestText and ParseChange must agree on the order and number of fields,
 * so a change to one needs the same change in the other.
 */
#include "workflows/ModManifest.h"

#include "archive/AggFormat.h"
#include "platform/EntryNames.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace qv {

namespace {

// The space at the end belongs to the word: what follows it must be the number alone, as
// ParseNumber takes no leading space.
constexpr std::string_view VersionWord = "qvagg mod ";
constexpr std::string_view NoName = "-";
constexpr std::size_t Sha256Digits = 64;

bool KeptAsIs(unsigned char byte) {
    // Both EscapeName and UnescapeName ask this, so a byte written plainly is also one that is
    // accepted plainly. The space parts fields and the backslash starts an escape, so neither may
    // stand for itself.
    return byte > ' ' && byte < 0x7f && byte != '\\';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Two spaces in a row give an empty field: "a  b" becomes "a", "" and "b", so a stray space
// changes the count and ParseChange refuses the line. There is at least one field even for an
// empty line. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos) {
            return fields;
        }
        at = space + 1;
    }
}

template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number has to fill the whole text: "12x" stops before the end and is refused, though
    // value then holds 12 already. A number too large for T is refused through error.
    return !text.empty() && error == std::errc() && stop == end;
}

// The held text of an escaped name; false when text is none, with text in unheld when the
// system cannot hold the name's bytes.
bool ParseName(std::string_view text, std::string& name, std::string& unheld) {
    std::string stored;
    // A plain "-" means no name, so it is refused before unescaping; an entry really called that
    // arrives as \x2d.
    if (text == NoName || !UnescapeName(std::string(text), stored) || stored.empty()) {
        return false;
    }
    if (!EntryNameText(stored, name)) {
        unheld = text;
        return false;
    }
    return true;
}

bool ParseContent(std::string_view size, std::string_view digest, TContentId& content) {
    // Read into 64 bits so that a size above the limit is seen and refused instead of being cut to
    // 32 bits. The cast below relies on MaxArchiveSize fitting there.
    std::int64_t value = 0;
    if (!ParseNumber(size, value) || value < 0 || value > MaxArchiveSize ||
        digest.size() != Sha256Digits) {
        return false;
    }
    for (const char c : digest) {
        // HexValue takes capitals, but a digest must not have them: TContentId compares digests as
        // text, so the same digest in capitals would count as different content.
        if (HexValue(c) < 0 || (c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    content = {static_cast<std::uint32_t>(value), std::string(digest)};
    return true;
}

std::string ContentText(const TContentId& content) {
    return std::to_string(content.Size) + ' ' + content.Sha256;
}

bool ParseChange(const std::vector<std::string_view>& f, TModChange& change, std::string& unheld) {
    const std::string_view kind = f[0];
    // The count includes the kind itself: one kind, one name and two pairs of size and digest make
    // 6. An unknown kind or a wrong count falls through to false, and change may be partly filled
    // after a failure.
    if (kind == "change" && f.size() == 6) {
        change.Kind = EModChange::Change;
        return ParseName(f[1], change.Name, unheld) && ParseContent(f[2], f[3], change.Before) &&
               ParseContent(f[4], f[5], change.After);
    }
    if (kind == "add" && f.size() == 5) {
        change.Kind = EModChange::Add;
        return ParseName(f[1], change.Name, unheld) && ParseContent(f[2], f[3], change.After) &&
               ParseNumber(f[4], change.TimeStamp);
    }
    if (kind == "remove" && f.size() == 6) {
        change.Kind = EModChange::Remove;
        if (!ParseName(f[1], change.Name, unheld) || !ParseContent(f[2], f[3], change.Before) ||
            !ParseNumber(f[4], change.TimeStamp)) {
            return false;
        }
        if (f[5] == NoName) {
            return true;
        }
        std::string follows;
        if (!ParseName(f[5], follows, unheld)) {
            return false;
        }
        change.Follows = std::move(follows);
        return true;
    }
    if (kind == "rename" && f.size() == 5) {
        change.Kind = EModChange::Rename;
        if (!ParseName(f[1], change.Name, unheld) || !ParseName(f[2], change.NewName, unheld) ||
            !ParseContent(f[3], f[4], change.Before)) {
            return false;
        }
        // The line holds one content id, since a rename keeps the bytes; both sides are filled so
        // that After can be read for this kind too.
        change.After = change.Before;
        return true;
    }
    return false;
}

} // namespace

std::string EscapeName(const std::string& name) {
    if (name == NoName) {
        return "\\x2d";
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Unsigned, because a negative char would index before the start of Hex. The byte 0xe9
        // becomes \xe9: 0xe9 >> 4 is 14, the digit e, and 0xe9 & 0xf is 9.
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte)) {
            text.push_back(c);
        } else {
            text += "\\x";
            text.push_back(Hex[byte >> 4]);
            text.push_back(Hex[byte & 0xf]);
        }
    }
    return text;
}

bool UnescapeName(const std::string& text, std::string& name) {
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != '\\') {
            if (!KeptAsIs(byte)) {
                return false;
            }
            name.push_back(text[i]);
            continue;
        }
        // An escape takes four characters, i to i + 3, and the last must exist. For the text \x2
        // alone, 0 + 3 is not below the size 3, so it is refused.
        if (i + 3 >= text.size() || text[i + 1] != 'x') {
            return false;
        }
        const int high = HexValue(text[i + 2]);
        const int low = HexValue(text[i + 3]);
        if (high < 0 || low < 0) {
            return false;
        }
        name.push_back(static_cast<char>(high * 16 + low));
        // Together with the loop's own step this passes all four characters.
        i += 3;
    }
    return true;
}

std::optional<std::string> ManifestText(const TModManifest& manifest, std::string& unstored) {
    bool stored = true;
    // The escaped stored bytes of name; unstored names it when it has none.
    const auto field = [&](const std::string& name) {
        const std::optional<std::string> bytes = StoredEntryName(name);
        if (!bytes) {
            // Only the first name without stored bytes is reported. The text is still built to the
            // end, with an empty field in its place, and then dropped.
            if (stored) {
                unstored = name;
            }
            stored = false;
            return std::string();
        }
        return EscapeName(*bytes);
    };
    std::ostringstream text;
    text << VersionWord << ManifestVersion << '\n';
    for (const TModChange& change : manifest.Changes) {
        switch (change.Kind) {
        case EModChange::Change:
            text << "change " << field(change.Name) << ' ' << ContentText(change.Before) << ' '
                 << ContentText(change.After);
            break;
        case EModChange::Add:
            text << "add " << field(change.Name) << ' ' << ContentText(change.After) << ' '
                 << change.TimeStamp;
            break;
        case EModChange::Remove:
            text << "remove " << field(change.Name) << ' ' << ContentText(change.Before) << ' '
                 << change.TimeStamp << ' '
                 << (change.Follows ? field(*change.Follows) : std::string(NoName));
            break;
        case EModChange::Rename:
            text << "rename " << field(change.Name) << ' ' << field(change.NewName) << ' '
                 << ContentText(change.Before);
            break;
        }
        text << '\n';
    }
    if (!stored) {
        return std::nullopt;
    }
    return text.str();
}

std::optional<TModManifest> ParseManifest(const std::string& text, TManifestFault& fault) {
    TModManifest manifest;
    std::size_t at = 0;
    int number = 0;
    bool versioned = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        // Without a newline at the end this goes one past the size, which the loop's condition
        // allows for.
        at = end + 1;
        // Skipped lines count too, so the number in fault is the line's place in the text itself.
        ++number;
        // Text with CR LF line ends would otherwise carry the CR into the last field and fail
        // there.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (!versioned) {
            int version = 0;
            if (!line.starts_with(VersionWord) ||
                !ParseNumber(line.substr(VersionWord.size()), version) ||
                version != ManifestVersion) {
                fault = {};
                return std::nullopt;
            }
            versioned = true;
            continue;
        }
        TModChange change;
        if (!ParseChange(Fields(line), change, fault.Unheld)) {
            fault.Line = number;
            return std::nullopt;
        }
        manifest.Changes.push_back(std::move(change));
    }
    // Reached by text that is empty or has only comments. A version line with nothing after it is
    // a valid manifest without changes.
    if (!versioned) {
        fault = {};
        return std::nullopt;
    }
    return manifest;
}

} // namespace qv
