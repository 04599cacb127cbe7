#include "ui/EventLogPane.h"

#include "ui/TextFile.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>
#include <vector>

namespace qvui {

namespace {
// Repainting after every line would cost more than the work on small entries.
constexpr qint64 RepaintIntervalMs = 40;

// The bytes a log line came from, kept with its block: names need not be in the locale's
// encoding, and Save writes them back as they were.
class TLineBytes final : public QTextBlockUserData {
public:
    TLineBytes(std::string bytes, QString shown)
        : Bytes(std::move(bytes)), Shown(std::move(shown)) {}
    std::string Bytes;
    QString Shown;
};
} // namespace

TEventLogPane::TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress)
    : Pane(pane), Progress(progress) {}

void TEventLogPane::AddLine(const std::string& line) {
    const QString shown = QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    Pane.appendPlainText(shown);
    Pane.document()->lastBlock().setUserData(new TLineBytes(line, shown));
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
        // A line as appended goes out as its own bytes; one the user typed or changed, in the
        // locale's encoding.
        for (QTextBlock block = Pane.document()->begin(); block.isValid(); block = block.next()) {
            const auto* kept = dynamic_cast<const TLineBytes*>(block.userData());
            const QString text = block.text();
            lines.push_back(kept != nullptr && kept->Shown == text
                                ? kept->Bytes
                                : text.toLocal8Bit().toStdString());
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
