// Failures of the platform inside a handler (a file that cannot be created, a path that has
// gone): thrown from one helper and shown in the error box at the handler's edge.
#pragma once

#include <stdexcept>
#include <string>

namespace qvui {

class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void RaisePlatformError(const std::string& message);

} // namespace qvui
