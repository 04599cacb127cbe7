// The waveform strip and conversion in the window: the peaks come from the strip's worker while
// the window goes on answering, once per selection, with the loudness; a replace answered
// "Convert" converts a FLAC file from the WAV list to its entry's format, with its entry's
// loudness when "Match loudness" is checked, which the question box keeps in the settings.
#include "archive/SoundFormat.h"
#include "archive/SoundPeaks.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/WavFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FormatQuestionBox.h"
#include "ui/UserSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace qvuitest;

class TestWaveform : public QObject {
    Q_OBJECT

private slots:
    void PeaksComeFromTheWorkerOncePerSelection();
    void ReplaceAnsweredConvertConvertsTheFile();
    void StripFollowsWhatACommandLeavesCurrent();
    void StripHintsWhenNothingIsChosen();
    void StripTellsLoudnessAndASoundFilesCodec();
    void MatchLoudnessConvertsWithTheEntrysLoudness();
    void QuestionBoxKeepsMatchLoudness();

private:
    TCurrentFolder Here;
};

#ifdef Q_OS_WIN
#define SKIP_WITHOUT_FLAC()                                                                        \
    QSKIP("Linux only: the Windows build's libsndfile reads no FLAC (no external codecs)")
#else
#define SKIP_WITHOUT_FLAC()
#endif

namespace {

// door.flac in sounds: a second of a stereo tone at 44.1 kHz, what a convert starts from.
void WriteStereoFlac(const qvtest::TTempFolder& sounds) {
    qvtest::WriteBytes(sounds.File("door.flac"),
                       qvtest::MakeEncodedTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 44100));
}

void MakeCurrent(qvui::TListView* list, int row) {
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::NoUpdate);
}

} // namespace

void TestWaveform::PeaksComeFromTheWorkerOncePerSelection() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("short.wav",
                qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2205));
    builder.Add("long.wav",
                qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050 * 20));
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    qvui::TWaveformStrip& strip = *window->Waveform;

    // The worker is held before its pass until the window's event loop lets it go: were the
    // pass made on the window's thread, or waited for there, the release would come too late.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> releasedWhileWaiting = false;
    strip.BeforePass = [released, &releasedWhileWaiting] {
        if (released.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            releasedWhileWaiting = true;
        }
    };
    MakeCurrent(window->AggListBox, 1);
    QVERIFY(!strip.HasPeaks());
    QCOMPARE(strip.Caption(), QString("Reading..."));
    QTimer::singleShot(0, [&release] { release.set_value(); });
    QTRY_VERIFY(strip.HasPeaks());
    QVERIFY(releasedWhileWaiting);
    QVERIFY(strip.PeaksThread() != std::this_thread::get_id());
    QCOMPARE(strip.Peaks().Frames, std::int64_t{22050 * 20});
    QCOMPARE(static_cast<int>(strip.Peaks().Max.size()), strip.width());
    QVERIFY(strip.Caption().startsWith("PCM 16-bit mono 22050 Hz 20.00 s, peak "));
    // The same selection again reads nothing anew.
    strip.ShowEntry(window->Archive().AggFileName, window->Archive().EntArray[1]);
    QCOMPARE(strip.Passes(), 1);
    QVERIFY(strip.HasPeaks());
    // While it plays, the cursor follows the player's position; stopped, it goes.
    window.Player->IsPlaying = true;
    window.Player->Position = 12.5;
    QTRY_COMPARE(strip.CursorSeconds(), 12.5);
    window.Player->IsPlaying = false;
    QTRY_COMPARE(strip.CursorSeconds(), -1.0);
    // Another line is another pass.
    MakeCurrent(window->AggListBox, 0);
    QTRY_VERIFY(strip.HasPeaks() && strip.Peaks().Frames == 2205);
    QCOMPARE(strip.Passes(), 2);
}

void TestWaveform::ReplaceAnsweredConvertConvertsTheFile() {
    SKIP_WITHOUT_FLAC();
    qvtest::TTempFolder folder;
    qvtest::TTempFolder sounds;
    qvtest::TArchiveBuilder builder;
    builder.Add("door.wav",
                qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 11025));
    const std::string notes = "not a sound";
    builder.Add("notes.wav", qvtest::TBytes(notes.begin(), notes.end()));
    builder.WriteTo(folder.File("s.agg"));
    WriteStereoFlac(sounds);
    qvtest::WriteBytes(sounds.File("notes.wav"),
                       qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2205));
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({sounds.File("door.flac"), sounds.File("notes.wav")}, qvui::SoundFilter);
    QCOMPARE(Lines(*window->WavListBox), QStringList({"door.flac", "notes.wav"}));
    window->SelAllBtn2->click();
    window.FormatQuestion->Answers.push_back(qv::EFormatAnswer::Convert);
    QTest::mouseClick(window->ReplaceBtn, Qt::LeftButton);

    // The question named both; the one message at the end tells again only of the file that
    // went in as it is, in place of an entry that is no WAV. The log keeps both warnings.
    QCOMPARE(window.FormatQuestion->Asked.size(), std::size_t{1});
    QCOMPARE(window.FormatQuestion->Asked[0].size(), std::size_t{2});
    QCOMPARE(window.FormatQuestion->Asked[0].at(0).Name, std::string("door.wav"));
    QCOMPARE(window.Messages->Texts,
             std::vector<std::string>{
                 "Format differs notes.wav: not WAV -> PCM 16-bit mono 22050 Hz 0.10 s"});
    QVERIFY(window->REdit->toPlainText().contains(
        "Format differs door.wav: PCM 8-bit mono 22050 Hz 0.50 s -> FLAC 16-bit stereo 44100 Hz "
        "1.00 s"));
    const qv::TSoundFormat format =
        qv::ReadEntryFormat(folder.File("s.agg"), window->Archive().EntArray.at(0));
    QCOMPARE(format.Describe(), std::string("PCM 8-bit mono 22050 Hz 1.00 s"));
    QVERIFY(window->REdit->toPlainText().contains("Converting door.wav\nDone"));
}

// After a command the strip shows the current line as it now is: not an entry that was removed
// or the bytes that a replace put aside.
void TestWaveform::StripFollowsWhatACommandLeavesCurrent() {
    qvtest::TTempFolder folder;
    qvtest::TTempFolder sounds;
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::MakeEncodedTone(format, 1, 22050, 2205));
    builder.Add("b.wav", qvtest::MakeEncodedTone(format, 1, 22050, 11025));
    const qvtest::TBytes tone = qvtest::MakeEncodedTone(format, 1, 22050, 22050);
    builder.Add("c.wav", tone);
    builder.WriteTo(folder.File("s.agg"));
    // c.wav again, of the same size and format, its second half silent: the entry keeps its
    // place and size in the archive.
    qvtest::TBytes quieter = tone;
    std::fill(quieter.end() - 22050, quieter.end(), std::uint8_t{0});
    qvtest::WriteBytes(sounds.File("c.wav"), quieter);
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({sounds.File("c.wav")}, qvui::WavFilter);
    qvui::TWaveformStrip& strip = *window->Waveform;
    MakeCurrent(window->AggListBox, 1);
    QTRY_VERIFY(strip.HasPeaks() && strip.Peaks().Frames == 11025);

    window->AggLines().SetSelected(1, true);
    window.Questions->Answers = {true};
    window->EditCommands().Remove1->trigger();
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"c.wav"}));
    QTRY_VERIFY(strip.HasPeaks() && strip.Peaks().Frames == 22050);
    const std::vector<float> loud = strip.Peaks().Max;

    window->SelAllBtn2->click();
    window->ReplaceBtn->click();
    QCOMPARE(window->Archive().EntArray.at(1).Record.DataSize, tone.size());
    QTRY_VERIFY(strip.HasPeaks() && strip.Peaks().Max != loud);
    QCOMPARE(strip.Peaks().Max.back(), 0.0f);
}

// Before a line is chosen and after Deselect All, the strip says what it is for.
void TestWaveform::StripHintsWhenNothingIsChosen() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2205));
    builder.WriteTo(folder.File("s.agg"));
    qvtest::WriteBytes(folder.File("w.wav"),
                       qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2205));
    TWindow window;
    qvui::TWaveformStrip& strip = *window->Waveform;
    const QString hint = qvui::TWaveformStrip::NothingShown();
    QCOMPARE(strip.Caption(), hint);
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({folder.File("w.wav")}, qvui::WavFilter);
    QCOMPARE(strip.Caption(), hint);
    for (const auto& [list, deselect] : {std::pair{window->AggListBox, window->DeselBtn1},
                                         std::pair{window->WavListBox, window->DeselBtn2}}) {
        list->setCurrentIndex(list->model()->index(0, 0));
        QTRY_VERIFY(strip.HasPeaks());
        deselect->click();
        QVERIFY(!strip.HasPeaks());
        QCOMPARE(strip.Caption(), hint);
    }
}

void TestWaveform::StripTellsLoudnessAndASoundFilesCodec() {
    SKIP_WITHOUT_FLAC();
    qvtest::TTempFolder sounds;
    qvtest::WriteBytes(sounds.File("door.flac"),
                       qvtest::MakeEncodedTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, 28800));
    TWindow window;
    window.Open({sounds.File("door.flac")}, qvui::SoundFilter);
    qvui::TWaveformStrip& strip = *window->Waveform;
    MakeCurrent(window->WavListBox, 0);
    // The peaks show first; the loudness follows.
    QTRY_VERIFY(strip.HasPeaks() && strip.HasLoudness());
    const QString caption = strip.Caption();
    QVERIFY2(caption.startsWith("FLAC 24-bit stereo 48000 Hz 0.60 s, peak "), qPrintable(caption));
    QVERIFY2(caption.contains(" LUFS, true peak ") && caption.endsWith(" dBTP"),
             qPrintable(caption));
    QVERIFY(strip.Peaks().Loudness.Lufs.has_value());
}

void TestWaveform::MatchLoudnessConvertsWithTheEntrysLoudness() {
    SKIP_WITHOUT_FLAC();
    qvtest::TTempFolder folder;
    qvtest::TTempFolder sounds;
    qvtest::TArchiveBuilder builder;
    builder.Add("door.wav",
                qvtest::MakeEncodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050));
    builder.WriteTo(folder.File("s.agg"));
    WriteStereoFlac(sounds);
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({sounds.File("door.flac")}, qvui::SoundFilter);
    qv::TBinaryFile archive;
    qv::TSoundPeaks before;
    QVERIFY(archive.OpenRead(folder.File("s.agg")));
    QCOMPARE(
        qv::ComputeEntryPeaks(archive, window->Archive().EntArray.at(0), 0, before, nullptr, true),
        std::string());
    archive.Close();
    window->SelAllBtn2->click();
    window.FormatQuestion->Answers.push_back(qv::EFormatAnswer::Convert);
    window.FormatQuestion->Match = true;
    QTest::mouseClick(window->ReplaceBtn, Qt::LeftButton);
    QVERIFY2(window->REdit->toPlainText().contains("Converting door.wav\nGain door.wav: "),
             qPrintable(window->REdit->toPlainText()));
    qv::TSoundPeaks after;
    QVERIFY(archive.OpenRead(folder.File("s.agg")));
    QCOMPARE(
        qv::ComputeEntryPeaks(archive, window->Archive().EntArray.at(0), 0, after, nullptr, true),
        std::string());
    QVERIFY(std::abs(*after.Loudness.Lufs - *before.Loudness.Lufs) < 0.5);
}

// The real question box: its check box starts as the settings say and is kept by Convert.
void TestWaveform::QuestionBoxKeepsMatchLoudness() {
    qvui::OpenUserSettings()->remove(QStringLiteral("MatchLoudness"));
    qvui::TFormatQuestionBox question(nullptr);
    const std::vector<qv::TFormatChange> changes{{"door.wav", 0, {}, {}}};
    // Answers the box once it shows: checks (or leaves) the box, then clicks the button.
    const auto answer = [](bool check, const QString& button, bool* wasChecked) {
        QTimer::singleShot(0, [=] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            auto* match = box->findChild<QCheckBox*>(QStringLiteral("MatchLoudness"));
            QVERIFY(match != nullptr);
            QCOMPARE(match->text(), QString("&Match loudness"));
            *wasChecked = match->isChecked();
            if (check) {
                match->setChecked(true);
            }
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == button) {
                    b->click();
                }
            }
        });
    };
    bool wasChecked = true;
    answer(true, QStringLiteral("Convert"), &wasChecked);
    QCOMPARE(question.AnswerFormatChanges(changes), qv::EFormatAnswer::Convert);
    QVERIFY(!wasChecked);
    QVERIFY(question.MatchesLoudness());
    // Kept: the next question starts checked; an answer other than Convert matches nothing.
    answer(false, QStringLiteral("Replace"), &wasChecked);
    QCOMPARE(question.AnswerFormatChanges(changes), qv::EFormatAnswer::Replace);
    QVERIFY(wasChecked);
    QVERIFY(!question.MatchesLoudness());
    QVERIFY(qvui::OpenUserSettings()->value(QStringLiteral("MatchLoudness")).toBool());
}

QTEST_MAIN(TestWaveform)
#include "TestWaveform.moc"
