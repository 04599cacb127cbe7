#include "platform/SystemSound.h"

#include "platform/win32/WinFiles.h"

#include <mmsystem.h>

namespace qv {

bool StartSystemSound(const void* wav, std::string& why) {
    // SND_NODEFAULT: a sound that cannot be played fails, instead of the system's beep.
    if (::PlaySoundW(static_cast<LPCWSTR>(wav), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
        return true;
    }
    why = ::waveOutGetNumDevs() == 0 ? "no audio output device" : "not a sound the system can play";
    return false;
}

void StopSystemSound() {
    ::PlaySoundW(nullptr, nullptr, 0);
}

} // namespace qv
