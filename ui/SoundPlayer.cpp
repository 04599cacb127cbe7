/*
 * Plays a sound from memory through Qt Multimedia. Play copies the bytes, opens a buffer over that
 * copy and hands the buffer to the player as its source. The player goes on reading from it after
 * Play has returned, so copy and buffer are members and Stop detaches them before they change.
 * Failures arrive later as signals and go to Failed with the name of the current sound.
 */
#include "ui/SoundPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QUrl>

namespace qvui {

namespace {

class TMediaPlayer final : public ISoundPlayer {
public:
    TMediaPlayer() {
        Player.setAudioOutput(&Output);
        QObject::connect(&Player, &QMediaPlayer::errorOccurred, &Player,
                         [this](QMediaPlayer::Error error, const QString&) {
                             // Failed is looked up when the signal arrives, so it may be set after
                             // construction.
                             if (error != QMediaPlayer::NoError && Failed) {
                                 Failed("Cannot play " + Name);
                             }
                         });
        QObject::connect(&Player, &QMediaPlayer::mediaStatusChanged, &Player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia && Failed) {
                                 Failed("Cannot play " + Name);
                             }
                         });
    }
    // Buffer and Bytes are destroyed before Player, so playback ends here first.
    ~TMediaPlayer() override { Player.stop(); }

    void Play(const QByteArray& bytes, const std::string& name) override {
        Stop();
        // Set before the source, since loading it can already raise a failure that quotes the
        // name.
        Name = name;
        Bytes = bytes;
        Buffer.setBuffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        // The name only tells the backend what kind of data the buffer holds.
        Player.setSourceDevice(&Buffer, QUrl(QStringLiteral("sound.wav")));
        Player.play();
    }

    void Stop() override {
        Player.stop();
        // The player must let go of the buffer before it closes; QBuffer accepts new bytes only
        // while closed.
        Player.setSourceDevice(nullptr);
        Buffer.close();
    }

    bool Playing() const override { return Player.playbackState() == QMediaPlayer::PlayingState; }
    double PositionSeconds() const override {
        // Qt counts in milliseconds: 1500 gives 1.5.
        return static_cast<double>(Player.position()) / 1000;
    }

private:
    QMediaPlayer Player;
    QAudioOutput Output;
    QByteArray Bytes;
    QBuffer Buffer;
    std::string Name;
};

} // namespace

std::unique_ptr<ISoundPlayer> MakeMediaPlayer() {
    return std::make_unique<TMediaPlayer>();
}

} // namespace qvui
