// The system's player itself (Qt Multimedia on Linux, the system's player of a WAV in memory on
// Windows): a sound it cannot play is told with its name and the reason, and nothing plays.
#include "ui/SoundPlayer.h"

#include <QTest>

#include <string>
#include <vector>

class TestSoundPlayer : public QObject {
    Q_OBJECT

private slots:
    void SoundThatCannotPlayIsToldWithItsReason();
};

void TestSoundPlayer::SoundThatCannotPlayIsToldWithItsReason() {
    const std::unique_ptr<qvui::ISoundPlayer> player = qvui::MakeSystemPlayer();
    std::vector<std::string> told;
    player->Failed = [&told](const std::string& message) { told.push_back(message); };
    // A RIFF header with no format chunk: no player of any system takes it.
    player->Play(QByteArray("RIFF\x04\x00\x00\x00WAVE", 12), "broken.wav");
    QTRY_VERIFY_WITH_TIMEOUT(!told.empty(), 10000);
    QCOMPARE(told.size(), std::size_t(1));
    const std::string prefix = "Cannot play broken.wav: ";
    QVERIFY2(told[0].starts_with(prefix) && told[0].size() > prefix.size(), told[0].c_str());
    QVERIFY(!player->Playing());
    player->Stop();
}

QTEST_MAIN(TestSoundPlayer)
#include "TestSoundPlayer.moc"
