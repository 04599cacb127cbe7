// Operands read from a file (-T FILE, --files-from FILE): entry names or WAV files, one a line,
// or each ended by a NUL byte (--null); "-" is standard input. A whole batch so goes in one
// command, and one rewrite.
#pragma once

#include <string>
#include <vector>

namespace qvcli {

// Appends the names in the file to operands; empty on success, else the problem to report.
// Empty lines are skipped; a last name may go without its end; a line that ends in CR LF loses
// the CR.
std::string ReadOperandList(const std::string& path, bool nulEnded,
                            std::vector<std::string>& operands);

} // namespace qvcli
