// The event log on a plain-text pane. Each appended line also advances the progress bar of the
// command under way and lets the window repaint, so a long command shows that it is working.
#pragma once

#include "archive/Reporting.h"

#include <QElapsedTimer>

#include <string>

class QPlainTextEdit;
class QProgressBar;

namespace qvui {

class TEventLogPane final : public qv::IEventLog {
public:
    TEventLogPane(QPlainTextEdit& pane, QProgressBar& progress);

    void AddLine(const std::string& line) override;

    // Lines in the pane; an empty pane counts 0.
    int LineCount() const;
    void Clear();
    // Writes the pane's text, CR LF after each line. Raises "Cannot create file " + path.
    void SaveToFile(const std::string& path) const;

    // A command that expects about expectedLines log lines starts; 0 shows no progress.
    void BeginProgress(int expectedLines);
    void EndProgress();

private:
    void Advance();

    QPlainTextEdit& Pane;
    QProgressBar& Progress;
    QElapsedTimer SinceRepaint;
    bool Running = false;
};

} // namespace qvui
