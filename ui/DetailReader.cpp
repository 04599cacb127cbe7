/*
 * Reads sizes, times and sound formats of list lines on a worker thread and hands them to the
 * model in batches. ReadEntries first shows what the archive's table already tells and leaves only
 * the missing formats to the worker; ReadFiles leaves everything to it. Both go through Start,
 * which ends the previous worker first. The model is changed only by calls queued to its own
 * thread.
 */
#include "ui/DetailReader.h"

#include "archive/SoundFormat.h"
#include "platform/FileStatus.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <memory>
#include <utility>

namespace qvui {

namespace {
// A batch goes back when it is this large or this old.
constexpr std::size_t BatchLines = 512;
constexpr qint64 BatchMs = 50;

QString FormatText(const qv::TSoundFormat& format) {
    return QString::fromStdString(format.Describe());
}
} // namespace

TLineDetails FileDetails(const std::string& path) {
    TLineDetails details;
    if (const std::optional<qv::TFileStatus> status = qv::StatusOf(path)) {
        details.HasSize = true;
        details.Size = status->Size;
        details.TimeStamp = status->ModifiedSeconds;
    }
    // Set even when the file has no status, so the line counts as read whatever came of it.
    details.HasFormat = true;
    details.Format = FormatText(qv::ReadFileFormat(path));
    return details;
}

void TDetailReader::ReadEntries(const std::string& archivePath, std::vector<qv::TOCArray> table,
                                bool again) {
    Stop();
    // What the table tells is there at once; the formats are read for the lines without one.
    std::vector<std::pair<int, TLineDetails>> known;
    std::vector<int> lines;
    known.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int line = static_cast<int>(i);
        // Keeps a format the model already holds for this line, so it isn't read again unless
        // again is set.
        TLineDetails details = line < Model.LineCount() ? Model.Details(line) : TLineDetails{};
        details.HasSize = true;
        details.Size = table[i].Record.DataSize;
        details.TimeStamp = table[i].Record.TimeStamp;
        if (again) {
            details.HasFormat = false;
            details.Format.clear();
        }
        if (!details.HasFormat) {
            lines.push_back(line);
        }
        known.emplace_back(line, details);
    }
    Model.SetDetails(known);
    // Taken before the call below, whose lambda moves lines away.
    const std::size_t count = lines.size();
    // One open file of the archive serves the worker's whole reading, made in the worker.
    auto reader = std::make_shared<std::unique_ptr<qv::TEntryFormatReader>>();
    Start(count,
          [archivePath, table = std::move(table), lines = std::move(lines), reader](std::size_t i) {
              if (!*reader) {
                  *reader = std::make_unique<qv::TEntryFormatReader>(archivePath);
              }
              const int line = lines[i];
              const qv::TOCArray& slot = table[static_cast<std::size_t>(line)];
              TLineDetails details;
              details.HasSize = true;
              details.Size = slot.Record.DataSize;
              details.TimeStamp = slot.Record.TimeStamp;
              details.HasFormat = true;
              details.Format = FormatText((*reader)->Read(slot));
              return std::make_pair(line, details);
          });
}

void TDetailReader::ReadFiles(std::vector<std::string> paths) {
    const std::size_t count = paths.size();
    Start(count, [paths = std::move(paths)](std::size_t i) {
        return std::make_pair(static_cast<int>(i), FileDetails(paths[i]));
    });
}

// Waits for the read in progress to end, since the worker looks at the stop request only between
// reads.
void TDetailReader::Stop() {
    if (Worker.joinable()) {
        Worker.request_stop();
        Worker.join();
    }
}

void TDetailReader::Start(std::size_t count,
                          std::function<std::pair<int, TLineDetails>(std::size_t)> read) {
    Stop();
    Finished = false;
    ReadFor = Model.Generation();
    TLinesModel* model = &Model; // outlives the worker, which is joined first
    const std::uint64_t generation = ReadFor;
    std::atomic<bool>& finished = Finished;
    Worker = std::jthread(
        [count, read = std::move(read), model, generation, &finished](std::stop_token stop) {
            std::vector<std::pair<int, TLineDetails>> batch;
            QElapsedTimer age;
            age.start();
            const auto post = [&] {
                if (batch.empty()) {
                    return;
                }
                // The batch may arrive after the model's lines were replaced. The generation noted
                // at the start then no longer matches, and the batch is dropped instead of landing
                // on the wrong lines.
                QMetaObject::invokeMethod(
                    model,
                    [model, generation, lines = std::move(batch)] {
                        if (model->Generation() == generation) {
                            model->SetDetails(lines);
                        }
                    },
                    Qt::QueuedConnection);
                // A moved-from vector has no promised content, so clear makes it surely empty for
                // the next batch.
                batch.clear();
                age.restart();
            };
            for (std::size_t i = 0; i < count && !stop.stop_requested(); ++i) {
                batch.push_back(read(i));
                // Age is checked only after a read, so one slow read can hold a batch longer than
                // BatchMs. If 1200 lines are read within that time, they go out as 512, 512 and
                // 176.
                if (batch.size() >= BatchLines || age.elapsed() >= BatchMs) {
                    post();
                }
            }
            // A stopped reading drops its unsent lines and leaves finished false. After a full
            // one, finished may turn true while the last batch still waits in the model's event
            // queue.
            if (!stop.stop_requested()) {
                post();
                finished = true;
            }
        });
}

} // namespace qvui
