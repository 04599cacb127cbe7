// At a terminal qvagg shows how far a command is on one line at the foot of standard error,
// drawn over itself, with the messages above it and the step lines only with -v, and clears it
// at the end; a pipe gets the log lines as ever, byte for byte.
#include "cli/ProgressLine.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using qvcli::TProgressLine;
using namespace std::chrono_literals;

TEST(ProgressLine, IsDueAnIntervalAfterItsStartAndEachDrawingAndFitsTheWidth) {
    TProgressLine line;
    const TProgressLine::TClock::time_point start{};
    EXPECT_FALSE(line.Due(start + 1h)); // no pass yet
    line.Start(4, 4 << 20, start);
    EXPECT_FALSE(line.Due(start + 99ms));
    EXPECT_TRUE(line.Due(start + 100ms));
    line.Advance(1 << 20);
    line.Advance(1 << 20);
    EXPECT_EQ(line.Draw(start + 1s, 80), "2 of 4 entries, 2.0 MiB of 4.0 MiB, 2.0 MiB/s, 1 s left");
    EXPECT_FALSE(line.Due(start + 1099ms));
    EXPECT_TRUE(line.Due(start + 1100ms));
    EXPECT_EQ(line.Draw(start + 1100ms, 20), "2 of 4 entries, 2.0");

    // Entries of no bytes: the time left goes by the entries.
    line.Start(10, 0, start);
    for (int i = 0; i < 5; ++i) {
        line.Advance(0);
    }
    EXPECT_EQ(line.Draw(start + 2s, 80), "5 of 10 entries, 0 B of 0 B, 2 s left");
    line.Stop();
    EXPECT_FALSE(line.Due(start + 1h));
}

TEST(ProgressLine, SizesAndDurationsTakeTheirUnits) {
    struct TSize {
        double Bytes;
        const char* Text;
    };
    for (const TSize& c : {TSize{0, "0 B"}, TSize{1023.9, "1023 B"}, TSize{1024, "1.0 KiB"},
                           TSize{1.5 * (1 << 20), "1.5 MiB"}, TSize{3.0 * (1 << 30), "3.0 GiB"}}) {
        EXPECT_EQ(qvcli::SizeText(c.Bytes), c.Text) << c.Bytes;
    }
    struct TDuration {
        std::int64_t Seconds;
        const char* Text;
    };
    for (const TDuration& c :
         {TDuration{0, "0 s"}, TDuration{59, "59 s"}, TDuration{60, "1 min 0 s"},
          TDuration{3599, "59 min 59 s"}, TDuration{3725, "1 h 2 min"}}) {
        EXPECT_EQ(qvcli::DurationText(c.Seconds), c.Text) << c.Seconds;
    }
}

// What a terminal shows of the bytes written to it: its rows, the last one where the cursor
// stands; a carriage return goes back to the row's start, ESC [ K erases from the cursor on.
// Texts drawn over themselves (ended by ESC [ K at a row's end) are kept in Drawn.
struct TScreen {
    explicit TScreen(const std::string& bytes) {
        std::string row;
        std::size_t column = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                Rows.push_back(row);
                row.clear();
                column = 0;
            } else if (bytes.compare(i, 3, "\033[K") == 0) {
                if (column > 0) {
                    Drawn.push_back(row.substr(0, column));
                }
                row.resize(column);
                i += 2;
            } else {
                if (column < row.size()) {
                    row[column] = c;
                } else {
                    row.push_back(c);
                }
                ++column;
            }
        }
        Rows.push_back(row);
    }
    std::vector<std::string> Rows;
    std::vector<std::string> Drawn;
};

// The extraction of an archive that holds a.wav and c.wav twice each: a message at the first
// entry and another at the fourth, while the line is shown. The run stops at each for longer
// than the line waits, so that it is drawn at the first entry's end and again under the second
// message, to stay until the end.
class ProgressAtATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        TArchiveBuilder builder;
        unsigned seed = 1;
        for (const char* name : {"a.wav", "b.wav", "a.wav", "c.wav", "c.wav"}) {
            builder.Add(name, PatternBytes(10 * seed, seed));
            ++seed;
        }
        builder.WriteTo(Archive);
    }

    TQvaggResult Run(const std::vector<std::string>& options, const TQvaggLimits& limits) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"extract", Archive, "--to", Temp.Path().string()});
        if (!limits.ShellScript.empty()) {
            // The stop would be the shell's child's, which the runner does not wait for.
            TQvaggResult run = RunQvagg(args, limits);
            EXPECT_EQ(run.Status, 1) << "signal " << run.Signal << "\n" << run.Out << run.Err;
            return run;
        }
        int pauses = 0;
        TQvaggResult run = RunQvaggPausingAtEach(
            args, {Message("Duplicate entry a.wav"), Message("Duplicate entry c.wav")},
            [] { std::this_thread::sleep_for(TProgressLine::Interval * 2); }, pauses, limits);
        EXPECT_EQ(pauses, 2);
        EXPECT_EQ(run.Status, 1) << "signal " << run.Signal << "\n" << run.Out << run.Err;
        return run;
    }

    TTempFolder Temp;
    const std::string Archive = Temp.File("x.agg");
};

TEST_F(ProgressAtATerminal, ShowsTheLineUnderTheMessagesAndClearsItAtTheEnd) {
    struct TCase {
        std::vector<std::string> Options;
        std::vector<std::string> Rows;
    };
    const std::string first = Message("Duplicate entry a.wav");
    const std::string second = Message("Duplicate entry c.wav");
    for (const TCase& c : {TCase{{}, {first, second, ""}},
                           TCase{{"-v"}, {first, "Creating b.wav", "Done", second, ""}}}) {
        SCOPED_TRACE(c.Options.empty() ? "default" : c.Options.front());
        TQvaggLimits terminal;
        terminal.OnTerminal = true;
        const TQvaggResult run = Run(c.Options, terminal);
        // The last row, the progress line's, is cleared at the end.
        const TScreen screen(run.Out);
        EXPECT_EQ(screen.Rows, c.Rows) << run.Out;
        // Nothing is drawn before the first entry is done.
        ASSERT_FALSE(screen.Drawn.empty()) << run.Out;
        EXPECT_TRUE(screen.Drawn.front().starts_with("1 of 5 entries, 10 B of 150 B, ")) << run.Out;
        fs::remove(Temp.File("b.wav"));
    }
}

TEST_F(ProgressAtATerminal, APipeAFileAndQuietGetTheLogAsEver) {
    const std::string log = Message("Duplicate entry a.wav") + "\nCreating b.wav\nDone\n" +
                            Message("Duplicate entry c.wav") + "\n";
    TQvaggLimits pipe;
    pipe.ShellScript = "qvagg \"$@\" 2>&1 | cat; exit ${PIPESTATUS[0]}";
    EXPECT_EQ(Run({}, pipe).Out, log);
    fs::remove(Temp.File("b.wav"));
    EXPECT_EQ(Run({}, {}).Err, log);
    fs::remove(Temp.File("b.wav"));
    TQvaggLimits terminal;
    terminal.OnTerminal = true;
    EXPECT_EQ(Run({"-q"}, terminal).Out, Message("Duplicate entry a.wav") + "\r\n" +
                                             Message("Duplicate entry c.wav") + "\r\n");
}

} // namespace
} // namespace qvtest
