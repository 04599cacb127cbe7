// The editor's start: one window, run until it closes.
#include "platform/ProcessStart.h"
#include "ui/QVSound.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char* argv[]) {
    qv::PrepareProcess();
    QApplication application(argc, argv);
    try {
        TForm1 form;
        Form1 = &form;
        form.show();
        QApplication::exec();
        Form1 = nullptr;
    } catch (const std::exception& failure) {
        Form1 = nullptr;
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QString::fromLocal8Bit(failure.what()));
    }
    return 0;
}
