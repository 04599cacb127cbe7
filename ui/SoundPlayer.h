// Plays one sound at a time from bytes in memory (an entry read from the archive, or a WAV
// file), never through a file of its own. Behind an interface so that the tests run without a
// sound device.
#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>

namespace qv {
class IMessageBox;
}

namespace qvui {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing bytes, the sound called name; stops what played before. A sound the
    // platform cannot play is reported through failed, with the name.
    virtual void Play(const QByteArray& bytes, const std::string& name) = 0;
    virtual void Stop() = 0;
    virtual bool Playing() const = 0;
    // Where playback stands, in seconds; negative when that is not known.
    virtual double PositionSeconds() const { return -1; }
    // Told the message when a sound cannot be played: "Cannot play " + name + ": " + why.
    std::function<void(const std::string&)> Failed;
};

// The system's player: Qt Multimedia on Linux (MediaPlayer.cpp), winmm's player of a WAV in
// memory on Windows (SystemSoundPlayer.cpp), where Qt Multimedia is not built.
std::unique_ptr<ISoundPlayer> MakeSystemPlayer();

} // namespace qvui
