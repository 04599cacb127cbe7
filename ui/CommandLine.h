// The editor's command line: qvsound [OPTION...] [FILE...].
#pragma once

#include <string>
#include <vector>

class QCommandLineParser;

namespace qvui {

// The options (--help, --version) and the FILE operands.
void DeclareOptions(QCommandLineParser& parser);
// Answers --help and --version before the window system is reached, so that both work without
// a display; either ends the program. Anything else waits for the parse after QApplication,
// which knows the window system's own options.
void AnswerHelpOrVersion(QCommandLineParser& parser, int argc, char* argv[]);
// The FILE operands of a parsed command line as the bytes given in argv: the parser hands out
// text, which would lose a name that is not valid in the locale's encoding.
std::vector<std::string> FileOperands(const QCommandLineParser& parser, int argc, char* argv[]);

} // namespace qvui
