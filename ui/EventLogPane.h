// The event log on a plain-text pane. While a command runs, its lines gather and reach the pane
// in batches, a few times a second, together with the progress bar's count and a repaint, so
// that a long command shows that it is working without laying the pane out once per line.
// Lines added on a command's own thread wait in a queue of their own until the GUI thread takes
// them (TakeIncoming, a few times a second and before every box). A batch goes into the pane's
// document a few dozen lines to a block, the lines of a block a line separator apart, so that
// the document's work goes by the blocks, not the lines.
#pragma once

#include "archive/Reporting.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QPlainTextEdit;
class QProgressBar;

namespace qvui {

class TEventLogPane final : public qv::IEventLog {
public:
    TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress);

    void AddLine(const std::string& line) override;

    // Lines in the pane (a line separator within a block parts two); an empty pane counts 0.
    int LineCount();
    void Clear();
    // Writes the pane's text, CR LF after each line. Raises "Cannot create file " + path.
    void SaveToFile(const std::string& path);
    // Puts the lines gathered so far into the pane.
    void Flush();
    // On the GUI thread: takes the lines that a command's thread added, counts them for the
    // progress bar and puts them into the pane.
    void TakeIncoming();

    // A command that expects about expectedLines log lines starts; 0 shows no progress. The
    // bar shows with the command's first line, so a command that ends in its first checks
    // never shows it.
    void BeginProgress(int expectedLines);
    void EndProgress();

    // Told every line as the engine adds it, before it may wait in a batch (tests that act at
    // an exact line use it). It runs on the GUI thread, while the command's thread waits.
    std::function<void(const std::string&)> LineAdded;
    // Told once per command, on the GUI thread, when its first line reaches the pane: its work
    // has begun (a command that ends at a refusal or a question before it logs no line).
    std::function<void()> WorkStarts;

private:
    void Advance();
    void ShowSteps();

    QPlainTextEdit& Pane;
    QProgressBar& Progress;
    QElapsedTimer SinceRepaint;
    bool Running = false;
    int Steps = 0; // lines of the command so far
    bool Gathering = false;
    bool Started = false;               // the command's first line came
    std::atomic<bool> StartTold{false}; // a command's thread told the GUI thread so
    void NoteStart();
    std::vector<std::string> Pending;
    std::mutex IncomingLock;
    std::vector<std::string> Incoming; // from a command's thread
};

} // namespace qvui
