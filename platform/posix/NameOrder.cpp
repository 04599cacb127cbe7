/*
 * Orders names by the collation rules of the user's locale after lower-casing both, so "A" and "a"
 * compare as equal.
 */
#include "platform/NameOrder.h"

#include <locale>
#include <stdexcept>

namespace qv {

namespace {
const std::locale& UserLocale() {
    // An environment that names a locale the system lacks makes the constructor throw; the classic
    // locale then serves instead.
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

std::string Folded(const std::string& text, const std::ctype<char>& ctype) {
    std::string folded = text;
    ctype.tolower(folded.data(), folded.data() + folded.size());
    return folded;
}
} // namespace

int CompareNames(const std::string& a, const std::string& b) {
    // Looked up once: a merge into 100,000 names compares as many times.
    static const auto& ctype = std::use_facet<std::ctype<char>>(UserLocale());
    // The facet references stay valid because the static locale keeps its facets alive.
    static const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
    const std::string fa = Folded(a, ctype);
    const std::string fb = Folded(b, ctype);
    return collate.compare(fa.data(), fa.data() + fa.size(), fb.data(), fb.data() + fb.size());
}

} // namespace qv
