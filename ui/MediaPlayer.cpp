#include "ui/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace qvui {

namespace {

class TMediaPlayer final : public ISoundPlayer {
public:
    TMediaPlayer() {
        Player.setAudioOutput(&Output);
        QObject::connect(&Player, &QMediaPlayer::errorOccurred, &Player,
                         [this](QMediaPlayer::Error error, const QString& text) {
                             if (error != QMediaPlayer::NoError) {
                                 Fail(text);
                             }
                         });
        QObject::connect(&Player, &QMediaPlayer::mediaStatusChanged, &Player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia) {
                                 Fail(Player.errorString());
                             }
                         });
    }
    ~TMediaPlayer() override { Player.stop(); }

    void Play(const QByteArray& bytes, const std::string& name) override {
        if (Reporting) {
            return; // the box of the last failure is still up
        }
        Stop();
        Name = name;
        Reported = false;
        // With no device the backend says nothing at all (only a line on standard error).
        if (QMediaDevices::audioOutputs().isEmpty()) {
            Fail({});
            return;
        }
        Bytes = bytes;
        Buffer.setBuffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        // The name only tells the backend what kind of data the buffer holds.
        Player.setSourceDevice(&Buffer, QUrl(QStringLiteral("sound.wav")));
        Player.play();
    }

    void Stop() override {
        Player.stop();
        Player.setSourceDevice(nullptr);
        Buffer.close();
    }

    bool Playing() const override { return Player.playbackState() == QMediaPlayer::PlayingState; }
    double PositionSeconds() const override {
        return static_cast<double>(Player.position()) / 1000;
    }

private:
    // "Cannot play " + name + ": " and why; one box at a time, the sound's first failure.
    void Fail(const QString& reason) {
        if (!Failed || Reporting || Reported) {
            return;
        }
        const QString why = QMediaDevices::audioOutputs().isEmpty()
                                ? QStringLiteral("no audio output device")
                                : (reason.isEmpty() ? QStringLiteral("unknown error") : reason);
        Reporting = true;
        Reported = true;
        Failed("Cannot play " + Name + ": " + why.toLocal8Bit().toStdString());
        Reporting = false;
    }

    QMediaPlayer Player;
    QAudioOutput Output;
    QByteArray Bytes;
    QBuffer Buffer;
    std::string Name;
    bool Reporting = false; // a failure's box is up
    bool Reported = false;  // the sound under way has failed once
};

} // namespace

std::unique_ptr<ISoundPlayer> MakeSystemPlayer() {
    return std::make_unique<TMediaPlayer>();
}

} // namespace qvui
