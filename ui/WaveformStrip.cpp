/*
 * Draws the waveform and caption of one selected sound, with the reading done on a worker thread.
 * ShowEntry and ShowFile each wrap their reading in a pass and hand it to Start, which stops the
 * previous worker and runs the pass on a new one, first for the peaks and then for the loudness.
 * The results come back as queued calls to Arrived and LoudnessArrived, so the shown state changes
 * on the window's thread and needs no lock. Cancel asks a running pass to end, and Generation
 * tells a queued result of an earlier selection from the current one.
 */
#include "ui/WaveformStrip.h"

#include "archive/AggArchive.h"
#include "archive/SoundFormat.h"
#include "platform/BinaryFile.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace qvui {

namespace {

constexpr int CursorTicksMs = 40;
constexpr int CaptionHeight = 14;

QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Tells one version of the file at path from the next: a rewrite puts a new file (made while
// the old one still stood) in its place, an edit changes its size or time.
std::string VersionOf(const std::string& path) {
    // The colons keep the numbers apart: device 1 with node 23 gives "1:23", device 12 with node 3
    // gives "12:3".
    const qv::TFileStamp stamp = qv::StampOf(path);
    return std::to_string(stamp.Identity.Device) + ":" + std::to_string(stamp.Identity.Node) + ":" +
           std::to_string(stamp.Size) + ":" + std::to_string(stamp.ModifiedTicks);
}

} // namespace

TWaveformStrip::TWaveformStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WaveformStrip"));
    setAutoFillBackground(true);
    CursorTimer.setInterval(CursorTicksMs);
    connect(&CursorTimer, &QTimer::timeout, this, &TWaveformStrip::FollowPlayback);
    CursorTimer.start();
    Text = NothingShown();
}

TWaveformStrip::~TWaveformStrip() {
    StopWorker();
}

void TWaveformStrip::StopWorker() {
    if (Worker.joinable()) {
        Cancel.Request();
        Worker.join();
    }
    // Lowered after the join: lowered earlier, a pass still running could miss the request. The
    // next worker needs the flag down, or its pass would be cancelled from the start.
    Cancel.Reset();
}

void TWaveformStrip::ShowEntry(const std::string& archivePath, const qv::TOCArray& slot) {
    // The leading word keeps an entry of an archive apart from the same path shown as a file.
    // Offset and size tell slots of one name apart, and the version makes a rewritten archive a
    // new selection.
    const std::string key = "entry\n" + archivePath + "\n" + VersionOf(archivePath) + "\n" +
                            slot.Name + "\n" + std::to_string(slot.Record.DataOffset) + "\n" +
                            std::to_string(slot.Record.DataSize);
    // Path and slot are captured as copies, since the pass runs on the worker after the caller's
    // references may be gone.
    Start(key, [archivePath, slot](int columns, qv::TSoundPeaks& peaks, qv::TSoundFormat& format,
                                   const qv::TCancelFlag* cancel, bool loudness) {
        qv::TBinaryFile archive;
        if (!archive.OpenRead(archivePath)) {
            return "Cannot open " + archivePath;
        }
        format = qv::TEntryFormatReader(archivePath).Read(slot);
        return qv::ComputeEntryPeaks(archive, slot, columns, peaks, cancel, loudness);
    });
}

void TWaveformStrip::ShowFile(const std::string& path) {
    const std::string key = "file\n" + path + "\n" + VersionOf(path);
    Start(key, [path](int columns, qv::TSoundPeaks& peaks, qv::TSoundFormat& format,
                      const qv::TCancelFlag* cancel, bool loudness) {
        format = qv::ReadFileFormat(path);
        return qv::ComputeFilePeaks(path, columns, peaks, cancel, loudness);
    });
}

void TWaveformStrip::Clear() {
    StopWorker();
    // Joining the worker does not take back a result it has already queued; the new number makes
    // Arrived and LoudnessArrived drop it.
    ++Generation;
    Key.clear();
    Shown = false;
    Read = {};
    Text = NothingShown();
    update();
}

void TWaveformStrip::Start(const std::string& key, TPass pass) {
    // The key also stays after a failed pass, so the same selection is not read again until the
    // file's version changes or Clear empties the key.
    if (key == Key) {
        return; // shown, or being read
    }
    StopWorker();
    Key = key;
    Shown = false;
    Read = {};
    Text = QStringLiteral("Reading...");
    update();
    const std::uint64_t generation = ++Generation;
    // Taken here because width() belongs to the window's thread; a strip not yet laid out still
    // asks for one column.
    const int columns = std::max(1, width());
    ++PassCount;
    Worker = std::thread([this, generation, columns, pass = std::move(pass)] {
        if (BeforePass) {
            BeforePass();
        }
        qv::TSoundPeaks peaks;
        qv::TSoundFormat format;
        const std::string problem = pass(columns, peaks, format, &Cancel, /*loudness=*/false);
        const std::thread::id thread = std::this_thread::get_id();
        // Posted to the window's thread; dropped with the strip if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, generation, peaks, format, problem, thread] {
                Arrived(generation, peaks, format, problem, thread);
            },
            Qt::QueuedConnection);
        qv::TSoundPeaks measured;
        // The second reading starts only when the first met no problem, and after its result is
        // queued, so the waveform need not wait for it. Its peaks, asked for with 0 columns, are
        // dropped; the loudness alone is passed on.
        if (problem.empty() && pass(0, measured, format, &Cancel, /*loudness=*/true).empty()) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, loudness = measured.Loudness] {
                    LoudnessArrived(generation, loudness);
                },
                Qt::QueuedConnection);
        }
    });
}

void TWaveformStrip::Arrived(std::uint64_t generation, const qv::TSoundPeaks& peaks,
                             const qv::TSoundFormat& format, const std::string& problem,
                             std::thread::id thread) {
    if (generation != Generation) {
        return; // a pass for an earlier selection
    }
    ReadBy = thread;
    if (!problem.empty()) {
        Text = Local(problem);
        update();
        return;
    }
    Read = peaks;
    Format = format;
    Shown = true;
    Describe();
}

void TWaveformStrip::LoudnessArrived(std::uint64_t generation, const qv::TLoudness& loudness) {
    // The loudness completes peaks already on show; without them there is no caption to add it to.
    if (generation != Generation || !Shown) {
        return;
    }
    Read.Loudness = loudness;
    Read.Measured = true;
    Describe();
}

void TWaveformStrip::Describe() {
    // A sound that is neither WAV nor of a codec told by name is told by what it decodes to.
    char other[64];
    std::snprintf(other, sizeof other, "not WAV, %d Hz, %d channel(s) %.2f s", Read.SampleRate,
                  Read.Channels, Read.Seconds());
    const bool named = Format.IsWav || !Format.Codec.empty();
    Text = (named ? Local(Format.Describe()) : QString::fromLatin1(other)) +
           QStringLiteral(", peak ") + Local(qv::DescribePeakLevel(Read.Peak));
    Text += Read.Measured ? QStringLiteral(", ") + Local(qv::DescribeLufs(Read.Loudness.Lufs)) +
                                QStringLiteral(", true peak ") +
                                Local(qv::DescribeTruePeak(Read.Loudness.TruePeakDbtp))
                          : QStringLiteral(", loudness...");
    update();
}

void TWaveformStrip::FollowPlayback() {
    // An unset PlayPosition would throw when called. The -1 stands for no cursor, and as it equals
    // the last value while nothing plays, an idle strip is not repainted at every tick.
    const double at = PlayPosition && Shown ? PlayPosition() : -1;
    if (at != Cursor) {
        Cursor = at;
        update();
    }
}

void TWaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(4, 1, width() - 8, CaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     Text);
    // The caption is already drawn by now, so the hint, a problem or "Reading..." shows without a
    // waveform.
    if (!Shown || Read.Max.empty()) {
        return;
    }
    const int top = CaptionHeight + 2;
    // In a strip 60 high, top is 16 and height 42, so middle is 37 and half 21: a sample of 0.5
    // lands at y 26, one of -0.5 at y 47. The floor of 2 keeps a very low strip from a negative
    // height.
    const int height = std::max(2, this->height() - top - 2);
    const double middle = top + height / 2.0;
    const double half = height / 2.0;
    painter.setPen(palette().color(QPalette::Highlight));
    // The peaks were counted for the width at the start of the pass; a strip widened since must
    // not index past them.
    const int columns = std::min(width(), static_cast<int>(Read.Max.size()));
    for (int x = 0; x < columns; ++x) {
        const auto c = static_cast<std::size_t>(x);
        const int y1 = static_cast<int>(middle - Read.Max[c] * half);
        const int y2 = static_cast<int>(middle - Read.Min[c] * half);
        painter.drawLine(x, y1, x, std::max(y1, y2));
    }
    // A sound of no length would make the division below one by zero.
    if (Cursor >= 0 && Read.Seconds() > 0) {
        const int x = static_cast<int>(Cursor / Read.Seconds() * width());
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawLine(x, top, x, top + height);
    }
}

} // namespace qvui
