// What both programs do first, before they open any file of their own.
#pragma once

namespace qv {

// Opens /dev/null on each of the standard descriptors 0 to 2 that is closed, so that no file the
// program opens later becomes standard output or error and receives its log lines (a closed
// standard output takes no write: what goes to it fails, as it did before); and ignores
// SIGXFSZ, so that a write past the file-size limit fails ("Cannot write ...") instead of ending
// the process.
void PrepareProcess();

} // namespace qv
