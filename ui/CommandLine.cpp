#include "ui/CommandLine.h"
#include "platform/ParentConsole.h"
#include "ui/PathText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace qvui {

void DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Quorvane Sound File Editor: extracts, replaces and adds the WAV sounds "
                       "of AGG archives."));
    // "-platform" is one option of the window system, not the letters p, l, a...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("An archive (*.agg) to open, and WAV files to add to the WAV list."),
        QStringLiteral("[FILE...]"));
}

void AnswerHelpOrVersion(QCommandLineParser& parser, int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    parser.parse(arguments); // the window system's options are unknown here: no error yet
    const bool version = parser.isSet(QStringLiteral("version"));
    if (!version && !parser.isSet(QStringLiteral("help"))) {
        return;
    }
    QCoreApplication core(argc, argv); // names the program in the texts
#ifdef Q_OS_WIN
    // A program of the window system there: Qt would show the text in a box, even to a console.
    if (qv::StandardOutputReachesSomeone()) {
        const QString text = version
                                 ? QCoreApplication::applicationName() + QLatin1Char(' ') +
                                       QCoreApplication::applicationVersion() + QLatin1Char('\n')
                                 : parser.helpText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
#endif
    if (version) {
        parser.showVersion();
    }
    parser.showHelp();
}

std::vector<std::string> FileOperands(const QCommandLineParser& parser, int argc, char* argv[]) {
    std::vector<std::string> files;
    int next = 1;
    for (const QString& operand : parser.positionalArguments()) {
        while (next < argc && QString::fromLocal8Bit(argv[next]) != operand) {
            ++next;
        }
#ifdef Q_OS_WIN
        // There the arguments' bytes are the ANSI code page's: the text serves.
        files.push_back(EnginePath(operand));
#else
        files.push_back(next < argc ? std::string(argv[next++]) : EnginePath(operand));
#endif
    }
    return files;
}

} // namespace qvui
