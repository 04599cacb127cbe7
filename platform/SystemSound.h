// The system's own player of a WAV file held in memory, on Windows (winmm's PlaySound): one
// sound at a time, played in the background. Linux plays through the window's media library.
#pragma once

#include <string>

namespace qv {

// Starts playing the WAV bytes at wav, stopping what played before. They must stay as they are
// until the sound has ended or StopSystemSound has returned. False, with why, when there is no
// device or the system refuses them at once; a sound it finds wrong later stays silent.
bool StartSystemSound(const void* wav, std::string& why);
// Stops the sound under way, if any; when it returns the bytes are no longer read.
void StopSystemSound();

} // namespace qv
