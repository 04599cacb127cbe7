// The waveform strip under the lists: the smallest and largest sample of each pixel column of
// the selected entry or file, its format, duration, peak level, loudness and true peak, and a
// cursor where playback stands. The peaks are read on a worker thread, one pass per selection,
// and shown at once; the loudness, whose true peak costs many times the peaks, follows from a
// second reading on the same worker. The window only paints them.
#pragma once

#include "archive/CancelFlag.h"
#include "archive/EntryTable.h"
#include "archive/SoundFormat.h"
#include "archive/SoundPeaks.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace qvui {

class TWaveformStrip final : public QWidget {
public:
    explicit TWaveformStrip(QWidget* parent);
    ~TWaveformStrip() override;
    TWaveformStrip(const TWaveformStrip&) = delete;
    TWaveformStrip& operator=(const TWaveformStrip&) = delete;

    // The entry slot of the archive at archivePath, read from its bytes in the archive.
    void ShowEntry(const std::string& archivePath, const qv::TOCArray& slot);
    // A sound file on disk.
    void ShowFile(const std::string& path);
    // Nothing selected: the strip shows the hint of NothingShown().
    void Clear();
    static QString NothingShown() {
        return QStringLiteral("Select an entry or a WAV file to see its waveform");
    }

    // Where playback of the shown sound stands, in seconds; negative when it does not play.
    std::function<double()> PlayPosition;
    // Called on the worker thread before each pass (a test holds the worker there).
    std::function<void()> BeforePass;

    // What the strip shows: the peaks of the last selection once they are read, and their
    // loudness once it is measured.
    bool HasPeaks() const { return Shown; }
    bool HasLoudness() const { return Read.Measured; }
    const qv::TSoundPeaks& Peaks() const { return Read; }
    // The thread that read the shown peaks; the passes made so far.
    std::thread::id PeaksThread() const { return ReadBy; }
    int Passes() const { return PassCount; }
    // The line shown above the waveform: the format and duration, or why there is none.
    QString Caption() const { return Text; }
    // Where the cursor is drawn, in seconds; negative when there is none.
    double CursorSeconds() const { return Cursor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Reads the peaks (with loudness: the loudness too) and the WAV format (nullopt: no WAV);
    // empty, or the problem.
    using TPass =
        std::function<std::string(int columns, qv::TSoundPeaks& peaks, qv::TSoundFormat& format,
                                  const qv::TCancelFlag* cancel, bool loudness)>;
    // Starts a pass for the selection key unless its peaks are shown or being read.
    void Start(const std::string& key, TPass pass);
    void StopWorker();
    void Arrived(std::uint64_t generation, const qv::TSoundPeaks& peaks,
                 const qv::TSoundFormat& format, const std::string& problem,
                 std::thread::id thread);
    void LoudnessArrived(std::uint64_t generation, const qv::TLoudness& loudness);
    // The caption of the shown peaks and format.
    void Describe();
    void FollowPlayback();

    std::thread Worker;
    qv::TCancelFlag Cancel;
    std::uint64_t Generation = 0;
    std::string Key;
    qv::TSoundPeaks Read;
    qv::TSoundFormat Format;
    bool Shown = false;
    std::thread::id ReadBy;
    int PassCount = 0;
    QString Text;
    double Cursor = -1;
    QTimer CursorTimer;
};

} // namespace qvui
