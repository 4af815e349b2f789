#pragma once
// The speaker through SDL2's audio subsystem: a square wave made in the audio callback from
// stamped tone changes, heard SpeakerLatency after each change is due.
//
// The speaker's own thread does every SDL call. It opens the stream at once and closes it after
// two seconds of silence (the server's sink can then suspend, and nothing wakes); the next tone
// opens it again and keeps its own timing, a little later. A stream that the server drops, or
// that stops taking samples, is closed, and the next tones open a new one as soon as the server
// is back. Where nothing opens at start, the audio library is shut down and the speaker stays
// silent for the run.

#include <functional>
#include <memory>

#include "console/terminal/speaker.h"

struct SdlSpeakerOptions {
    int RateHz = 48000;  // signed 16-bit mono samples at this rate, one SpeakerBufferTime a buffer
    // The SDL audio driver by name ("pipewire", "alsa"; "disk" renders to the file that
    // SDL_DISKAUDIOFILE names, in real time, without a sound card, for tests), or nullptr for
    // SDL's own choice, which follows SDL_AUDIODRIVER.
    const char* DriverName = nullptr;
};

// Starts the speaker's thread and returns at once. noDevice, when given, is called on that
// thread when nothing opened at start (the speaker is NoDevice from then on), unless the speaker
// is being destroyed. Prints nothing: the audio libraries' messages are silenced for the run.
std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options = {},
                                        std::function<void()> noDevice = {});
