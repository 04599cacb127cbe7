#include "ui/EventLogPane.h"

#include "ui/GuiThread.h"
#include "ui/TextFile.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace qvui {

namespace {
// Repainting after every line would cost more than the work on small entries; a few times a
// second shows that the command is working.
constexpr qint64 RepaintIntervalMs = 200;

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

bool IsAscii(const std::string& line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when the shown text would not give the line's bytes back.
bool NeedsBytes(const std::string& line, const QString& shown) {
    return !IsAscii(line) && shown.toLocal8Bit().toStdString() != line;
}

void KeepBytesIfNeeded(QTextBlock block, const std::string& line, const QString& shown) {
    if (NeedsBytes(line, shown)) {
        block.setUserData(new TLineBytes(line, shown));
    }
}
} // namespace

TEventLogPane::TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress)
    : Pane(pane), Progress(progress) {
    // An undo step kept for each appended batch would cost as much as the text itself.
    Pane.document()->setUndoRedoEnabled(false);
}

void TEventLogPane::AddLine(const std::string& line) {
    if (!OnGuiThread()) {
        // The first line of the work shows its Cancel before the work goes on.
        if (!StartTold.exchange(true)) {
            RunOnGuiThread([this] { NoteStart(); });
        }
        if (LineAdded) {
            RunOnGuiThread([&] { LineAdded(line); });
        }
        const std::lock_guard<std::mutex> hold(IncomingLock);
        Incoming.push_back(line);
        return;
    }
    if (LineAdded) {
        LineAdded(line);
    }
    if (Gathering) {
        Pending.push_back(line);
        NoteStart();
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
    bool anyNeedsBytes = false;
    for (std::size_t i = 0; i < Pending.size(); ++i) {
        const QString shown = Shown(Pending[i]);
        anyNeedsBytes = anyNeedsBytes || NeedsBytes(Pending[i], shown);
        if (i > 0) {
            text += QLatin1Char('\n');
        }
        text += shown;
    }
    const int before = Pane.document()->isEmpty() ? 0 : Pane.document()->blockCount();
    Pane.appendPlainText(text);
    if (anyNeedsBytes) {
        QTextBlock block = Pane.document()->findBlockByNumber(before);
        for (std::size_t i = 0; i < Pending.size() && block.isValid(); ++i, block = block.next()) {
            KeepBytesIfNeeded(block, Pending[i], Shown(Pending[i]));
        }
    }
    Pending.clear();
}

void TEventLogPane::TakeIncoming() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> hold(IncomingLock);
        lines.swap(Incoming);
    }
    if (lines.empty()) {
        Flush(); // what the GUI thread logged, before the box that may follow
        return;
    }
    NoteStart();
    if (Running) {
        Steps += static_cast<int>(lines.size());
        Progress.show();
        ShowSteps();
    }
    if (Pending.empty()) {
        Pending.swap(lines);
    } else {
        Pending.insert(Pending.end(), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
    }
    Flush();
}

int TEventLogPane::LineCount() {
    TakeIncoming();
    Flush();
    if (Pane.document()->isEmpty()) {
        return 0;
    }
    return Pane.document()->blockCount();
}

void TEventLogPane::Clear() {
    TakeIncoming();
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

void TEventLogPane::NoteStart() {
    if (Gathering && !Started) {
        Started = true;
        if (WorkStarts) {
            WorkStarts();
        }
    }
}

void TEventLogPane::BeginProgress(int expectedLines) {
    Gathering = true;
    Started = false;
    StartTold = false;
    Running = expectedLines > 0;
    if (!Running) {
        return;
    }
    Steps = 0;
    Progress.setRange(0, expectedLines);
    Progress.setValue(0);
    SinceRepaint.start();
}

void TEventLogPane::EndProgress() {
    TakeIncoming();
    if (Running) {
        ShowSteps();
    }
    Flush();
    Gathering = false;
    Running = false;
    Progress.hide();
}

void TEventLogPane::Advance() {
    ++Steps;
    // The bar repaints itself at once for each value it is given, so it gets one a tick.
    if (Progress.isHidden() || SinceRepaint.elapsed() >= RepaintIntervalMs) {
        ShowSteps();
        Progress.show();
        Flush();
        QCoreApplication::processEvents();
        SinceRepaint.restart();
    }
}

void TEventLogPane::ShowSteps() {
    if (Steps > Progress.maximum()) {
        Progress.setMaximum(Steps);
    }
    Progress.setValue(Steps);
}

} // namespace qvui
