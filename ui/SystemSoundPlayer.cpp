#include "archive/SoundFormat.h"
#include "platform/SystemSound.h"
#include "ui/SoundPlayer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace qvui {

namespace {

// The sound's own bytes, for its duration.
class TByteArraySound final : public qv::ISoundBytes {
public:
    explicit TByteArraySound(const QByteArray& bytes) : Bytes(bytes) {}
    std::int64_t Size() const override { return Bytes.size(); }
    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset < 0 || offset > Bytes.size() ||
            count > static_cast<std::size_t>(Bytes.size() - offset)) {
            return false;
        }
        std::memcpy(out, Bytes.constData() + offset, count);
        return true;
    }

private:
    const QByteArray& Bytes;
};

// The system's player of a WAV in memory. It tells nothing of where it stands, so the player
// counts the time since the start against the sound's duration.
class TSystemSoundPlayer final : public ISoundPlayer {
public:
    ~TSystemSoundPlayer() override { Stop(); }

    void Play(const QByteArray& bytes, const std::string& name) override {
        if (Reporting) {
            return; // the box of the last failure is still up
        }
        Stop();
        // The copy is the one the system reads from until the sound is stopped.
        Bytes = bytes;
        TByteArraySound sound(Bytes);
        const qv::TSoundFormat format = qv::ReadSoundFormat(sound);
        Seconds = format.Seconds;
        // The system's player tells nothing of a sound it cannot read: it stays silent.
        std::string why = "not a WAV sound";
        if (!format.IsWav || !qv::StartSystemSound(Bytes.constData(), why)) {
            Bytes.clear();
            if (Failed) {
                Reporting = true;
                Failed("Cannot play " + name + ": " + why);
                Reporting = false;
            }
            return;
        }
        Started.start();
    }

    void Stop() override {
        qv::StopSystemSound();
        Started.invalidate();
        Bytes.clear();
    }

    bool Playing() const override { return Started.isValid() && PositionSeconds() < Seconds; }
    double PositionSeconds() const override {
        if (!Started.isValid()) {
            return -1;
        }
        return std::min(static_cast<double>(Started.elapsed()) / 1000, Seconds);
    }

private:
    QByteArray Bytes;
    double Seconds = 0;
    QElapsedTimer Started;
    bool Reporting = false; // a failure's box is up
};

} // namespace

std::unique_ptr<ISoundPlayer> MakeSystemPlayer() {
    return std::make_unique<TSystemSoundPlayer>();
}

} // namespace qvui
