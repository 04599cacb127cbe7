// The file names that the system would not give a file as they are: on Windows, names that end
// in a dot or a space (which it drops), names with a character it forbids (< > : " | ? * and
// the control bytes), and the names of devices (CON, NUL, COM1...), which stand for the device
// in every folder. Everywhere else every plain name is kept.
#pragma once

#include <string>

namespace qv {

// True when a file created under name in any folder is a file and gets exactly that name.
bool IsNameTheSystemKeeps(const std::string& name);

// The name as a file system that ignores case sees it: two names with one folded name land on
// one file there (letters of ASCII; on Windows every letter that the system folds).
std::string FoldedFileName(const std::string& name);

} // namespace qv
