// The boxes and dialogs of the window are seams: a test gives its own, the program takes the
// window's.
#pragma once

#include <memory>
#include <utility>

class QWidget;

namespace qvui {

// The seam given, or else the window's own of type TOwn, made on parent.
template <class TOwn, class TSeam>
std::unique_ptr<TSeam> GivenOr(std::unique_ptr<TSeam>& given, QWidget* parent) {
    if (given) {
        return std::move(given);
    }
    return std::make_unique<TOwn>(parent);
}

} // namespace qvui
