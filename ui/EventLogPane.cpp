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

// Gathered lines reach the pane in blocks of up to this many, a line separator apart: the
// document's cost goes by its blocks (one block a line took 1.5 us a line, over half a second
// for a command of 100,000 entries), and a block of a few dozen lines lays out as fast as one.
constexpr std::size_t LinesPerBlock = 32;
const QChar LineSeparator(QChar::LineSeparator);

QString Shown(const std::string& line) {
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

// The bytes of the log lines of a block, kept with it when the shown text would not give them
// back: names need not be in the locale's encoding, and Save writes them back as they were.
class TLineBytes final : public QTextBlockUserData {
public:
    TLineBytes(std::vector<std::string> bytes, QString shown)
        : Bytes(std::move(bytes)), Shown(std::move(shown)) {}
    std::vector<std::string> Bytes;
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
        block.setUserData(new TLineBytes({line}, shown));
    }
}

// The lines of a block: those it was given, or those its text holds now.
void AddBlockLines(const QTextBlock& block, std::vector<std::string>& lines) {
    const auto* kept = dynamic_cast<const TLineBytes*>(block.userData());
    const QString text = block.text();
    if (kept != nullptr && kept->Shown == text) {
        lines.insert(lines.end(), kept->Bytes.begin(), kept->Bytes.end());
        return;
    }
    for (const QString& line : text.split(LineSeparator)) {
        lines.push_back(line.toLocal8Bit().toStdString());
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
    // The shown text of each block, and whether a line of it needs its bytes kept.
    std::vector<QString> blocks;
    std::vector<bool> needsBytes;
    QString text;
    for (std::size_t i = 0; i < Pending.size(); ++i) {
        if (i % LinesPerBlock == 0) {
            blocks.emplace_back();
            needsBytes.push_back(false);
        } else {
            blocks.back() += LineSeparator;
        }
        const QString shown = Shown(Pending[i]);
        blocks.back() += shown;
        if (NeedsBytes(Pending[i], shown)) {
            needsBytes.back() = true;
        }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (b > 0) {
            text += QLatin1Char('\n');
        }
        text += blocks[b];
    }
    const int before = Pane.document()->isEmpty() ? 0 : Pane.document()->blockCount();
    Pane.appendPlainText(text);
    if (std::find(needsBytes.begin(), needsBytes.end(), true) != needsBytes.end()) {
        QTextBlock block = Pane.document()->findBlockByNumber(before);
        for (std::size_t b = 0; b < blocks.size() && block.isValid(); ++b) {
            // A name with a line end in it made more blocks of its own: those keep no bytes.
            if (needsBytes[b] && block.text() == blocks[b]) {
                const auto first = Pending.begin() + static_cast<std::ptrdiff_t>(b * LinesPerBlock);
                const auto last = b + 1 < blocks.size() ? first + LinesPerBlock : Pending.end();
                block.setUserData(new TLineBytes({first, last}, blocks[b]));
            }
            for (qsizetype ends = blocks[b].count(QLatin1Char('\n')); ends >= 0; --ends) {
                block = block.next();
            }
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
    int count = 0;
    for (QTextBlock block = Pane.document()->begin(); block.isValid(); block = block.next()) {
        count += 1 + static_cast<int>(block.text().count(LineSeparator));
    }
    return count;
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
            AddBlockLines(block, lines);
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
