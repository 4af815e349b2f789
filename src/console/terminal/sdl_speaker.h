#pragma once
// The speaker through SDL2's audio subsystem: a square wave made in the audio callback from
// stamped tone changes, heard about two buffers (20 ms) after each change is due.

#include <memory>

#include "console/terminal/speaker.h"

struct SdlSpeakerOptions {
    int RateHz = 48000;  // signed 16-bit mono samples at this rate, rate/100 per buffer
    // An SDL audio driver to use instead of SDL's own choice: "disk" renders to the file that
    // SDL_DISKAUDIOFILE names, in real time, without a sound card (for tests).
    const char* DriverName = nullptr;
};

// The speaker on the default audio device (or the one SDL_AUDIODRIVER names), or nullptr when
// none opens. Prints nothing either way: the audio libraries' messages are silenced for the run.
std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options = {});
