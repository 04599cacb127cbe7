// Windows only: the console of the program that started this one, for a program of the window
// system, which has none of its own (Linux's programs always have their standard output).
#pragma once

namespace qv {

// True when standard output reaches someone: a file or a pipe it was sent to, the program's own
// console, or the console of the program that started it, which is then taken for standard
// output and error.
bool StandardOutputReachesSomeone();

} // namespace qv
