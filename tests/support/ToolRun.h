// Running a program of the system from a test through the shell, its output gathered.
#pragma once

#include <string>

namespace qvtest {

// text in single quotes for the shell, its own single quotes kept.
std::string ShellQuoted(const std::string& text);

// Runs command (a shell command line); its standard output and error, and whether it ended with
// status 0.
bool RunTool(const std::string& command, std::string& output);

} // namespace qvtest
