#include "platform/SystemSound.h"

#include "platform/win32/WinFiles.h"

#include <mmsystem.h>

namespace qv {

bool StartSystemSound(const void* wav, std::string& why) {
    // Played in the background, the sound fails unseen: what can be known fails here.
    if (::waveOutGetNumDevs() == 0) {
        why = "no audio output device";
        return false;
    }
    // SND_NODEFAULT: a sound that cannot be played stays silent, without the system's beep.
    if (!::PlaySoundW(static_cast<LPCWSTR>(wav), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
        why = "the system cannot play it";
        return false;
    }
    return true;
}

void StopSystemSound() {
    ::PlaySoundW(nullptr, nullptr, 0);
}

} // namespace qv
