/*
 * Counts selected lines and places new ones through the virtual accessors alone; the search needs
 * lines already in name order.
 */
#include "workflows/WavLines.h"

#include "platform/NameOrder.h"

namespace qv {

int TWavLines::SelectedCount() const {
    int selected = 0;
    for (int i = 0; i < Count(); ++i) {
        selected += Selected(i) ? 1 : 0;
    }
    return selected;
}

void TWavLines::AddLine(const std::string& name, const std::string& folder) {
    // Binary search for the first line that sorts after the name.
    int low = 0;
    int high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (CompareNames(name, Text(mid)) < 0) {
            high = mid;
        } else {
            // Equal names also go right: adding b to a, b, b, c ends at 3, behind its doubles.
            low = mid + 1;
        }
    }
    InsertLine(low, name, folder);
}

void TWavLineList::InsertLine(int position, const std::string& name, const std::string& folder) {
    // A position equal to the size appends.
    Lines.insert(Lines.begin() + position, TLine{name, folder, false});
}

} // namespace qv
