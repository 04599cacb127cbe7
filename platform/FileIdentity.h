// Which file a path names: the same path may name another file once something was renamed
// over it, even one of the same size and modification time.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at path (links followed). All zero where the system does not tell
// it, or when there is no file: then only size and time can tell files apart.
TFileIdentity IdentityOf(const std::string& path);

} // namespace qv
