#include "ui/EventLogPane.h"

#include "ui/TextFile.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QString>
#include <QStringList>

#include <vector>

namespace qvui {

namespace {
// Repainting after every line would cost more than the work on small entries.
constexpr qint64 RepaintIntervalMs = 40;
} // namespace

TEventLogPane::TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress)
    : Pane(pane), Progress(progress) {}

void TEventLogPane::AddLine(const std::string& line) {
    Pane.appendPlainText(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
    if (Running) {
        Advance();
    }
}

int TEventLogPane::LineCount() const {
    if (Pane.document()->isEmpty()) {
        return 0;
    }
    return Pane.document()->blockCount();
}

void TEventLogPane::Clear() {
    Pane.clear();
}

void TEventLogPane::SaveToFile(const std::string& path) const {
    std::vector<std::string> lines;
    if (LineCount() > 0) {
        const QStringList texts = Pane.toPlainText().split(QChar('\n'));
        for (const QString& text : texts) {
            lines.push_back(text.toLocal8Bit().toStdString());
        }
    }
    WriteTextLines(path, lines);
}

void TEventLogPane::BeginProgress(int expectedLines) {
    Running = expectedLines > 0;
    if (!Running) {
        return;
    }
    Progress.setRange(0, expectedLines);
    Progress.setValue(0);
    Progress.show();
    SinceRepaint.start();
    QCoreApplication::processEvents();
}

void TEventLogPane::EndProgress() {
    Running = false;
    Progress.hide();
}

void TEventLogPane::Advance() {
    if (Progress.value() >= Progress.maximum()) {
        Progress.setMaximum(Progress.maximum() + 1);
    }
    Progress.setValue(Progress.value() + 1);
    if (SinceRepaint.elapsed() >= RepaintIntervalMs) {
        QCoreApplication::processEvents();
        SinceRepaint.restart();
    }
}

} // namespace qvui
