// Whether the reader of standard output has gone: a pipe closed at its other end (`| head`).
// POSIX systems end the writer by SIGPIPE, quietly; where that signal is ignored, and on
// Windows, the write fails instead, and the program ends as quietly.
#pragma once

namespace qv {

// True right after a write to standard output failed because nobody reads it any more.
bool OutputReaderGone();

} // namespace qv
