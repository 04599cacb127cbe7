#include "ui/EventLogPane.h"

#include "ui/TextFile.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>

namespace qvui {

namespace {
// Repainting after every line would cost more than the work on small entries.
constexpr qint64 RepaintIntervalMs = 40;

QString Shown(const std::string& line) {
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

// The bytes a log line came from, kept with its block when the shown text would not give them
// back: names need not be in the locale's encoding, and Save writes them back as they were.
class TLineBytes final : public QTextBlockUserData {
public:
    TLineBytes(std::string bytes, QString shown)
        : Bytes(std::move(bytes)), Shown(std::move(shown)) {}
    std::string Bytes;
    QString Shown;
};

void KeepBytesIfNeeded(QTextBlock block, const std::string& line, const QString& shown) {
    if (shown.toLocal8Bit().toStdString() != line) {
        block.setUserData(new TLineBytes(line, shown));
    }
}
} // namespace

TEventLogPane::TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress)
    : Pane(pane), Progress(progress) {}

void TEventLogPane::AddLine(const std::string& line) {
    if (Gathering) {
        Pending.push_back(line);
    } else {
        const QString shown = Shown(line);
        Pane.appendPlainText(shown);
        KeepBytesIfNeeded(Pane.document()->lastBlock(), line, shown);
    }
    if (Running) {
        Advance();
    }
}

void TEventLogPane::Flush() {
    if (Pending.empty()) {
        return;
    }
    QString text;
    std::vector<QString> shown;
    shown.reserve(Pending.size());
    for (const std::string& line : Pending) {
        shown.push_back(Shown(line));
        if (!text.isEmpty() || shown.size() > 1) {
            text += QLatin1Char('\n');
        }
        text += shown.back();
    }
    const bool wasEmpty = Pane.document()->isEmpty();
    const int before = wasEmpty ? 0 : Pane.document()->blockCount();
    Pane.appendPlainText(text);
    QTextBlock block = Pane.document()->findBlockByNumber(before);
    for (std::size_t i = 0; i < Pending.size() && block.isValid(); ++i, block = block.next()) {
        KeepBytesIfNeeded(block, Pending[i], shown[i]);
    }
    Pending.clear();
}

int TEventLogPane::LineCount() {
    Flush();
    if (Pane.document()->isEmpty()) {
        return 0;
    }
    return Pane.document()->blockCount();
}

void TEventLogPane::Clear() {
    Pending.clear();
    Pane.clear();
}

void TEventLogPane::SaveToFile(const std::string& path) {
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
    Gathering = true;
    Running = expectedLines > 0;
    if (!Running) {
        return;
    }
    Progress.setRange(0, expectedLines);
    Progress.setValue(0);
    SinceRepaint.start();
}

void TEventLogPane::EndProgress() {
    Flush();
    Gathering = false;
    Running = false;
    Progress.hide();
}

void TEventLogPane::Advance() {
    if (Progress.value() >= Progress.maximum()) {
        Progress.setMaximum(Progress.maximum() + 1);
    }
    Progress.setValue(Progress.value() + 1);
    if (Progress.isHidden()) {
        Progress.show();
        Flush();
        QCoreApplication::processEvents();
        SinceRepaint.restart();
    } else if (SinceRepaint.elapsed() >= RepaintIntervalMs) {
        Flush();
        QCoreApplication::processEvents();
        SinceRepaint.restart();
    }
}

} // namespace qvui
