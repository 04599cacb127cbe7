/*
 * Returns the arguments after the program's name, or an empty list if there are none.
 */
#include "platform/CommandArguments.h"

namespace qv {

std::vector<std::string> CommandArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void WriteOutputAsBytes() {}

} // namespace qv
