// The editor's start: the command line, then one window, run until it closes.
#include "platform/ProcessStart.h"
#include "ui/CommandLine.h"
#include "ui/QVSound.h"

#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <exception>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    qv::PrepareProcess();
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    QCommandLineParser parser;
    qvui::DeclareOptions(parser);
    qvui::AnswerHelpOrVersion(parser, argc, argv);

    QApplication application(argc, argv);
    parser.process(application);
    const std::vector<std::string> files = qvui::FileOperands(parser, argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qvsound")));
    try {
        TForm1 form;
        Form1 = &form;
        form.show();
        // Opened once the window is up, so that a message it gives stands over the window.
        if (!files.empty()) {
            QTimer::singleShot(0, &form, [&form, &files] { form.OpenPaths(files); });
        }
        QApplication::exec();
        Form1 = nullptr;
    } catch (const std::exception& failure) {
        Form1 = nullptr;
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QString::fromLocal8Bit(failure.what()));
    }
    return 0;
}
