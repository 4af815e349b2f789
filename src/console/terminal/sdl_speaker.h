#pragma once
// The speaker through SDL2's audio subsystem: a square wave made in the audio callback from
// stamped tone changes, heard SpeakerLatency after each change is due.
//
// A thread of the speaker's own does every SDL call, so a slow or hung sound server never
// delays the game: the game only posts tone changes. The thread opens the stream at once and
// closes it after two seconds of silence (the server's sink can then suspend, and nothing
// wakes); the next tone opens it again and keeps its own timing, a little later. A stream that
// the server drops, or that stops taking samples, is closed, and the next tones open a new one
// as soon as the server is back. Where nothing opens at start, the audio library is shut down
// and the speaker stays silent for the run.

#include <cstdint>
#include <memory>

#include "console/terminal/speaker.h"

struct SdlSpeakerOptions {
    int RateHz = 48000;  // signed 16-bit mono samples at this rate, one SpeakerBufferTime a buffer
    // An SDL audio driver to use instead of the speaker's own choice: "disk" renders to the file
    // that SDL_DISKAUDIOFILE names, in real time, without a sound card (for tests).
    const char* DriverName = nullptr;
};

// Starts the speaker's thread and returns at once. The driver is the one SDL_AUDIODRIVER or
// options name; otherwise pipewire where a PipeWire server runs, then pulseaudio, then alsa.
// Prints nothing: the audio libraries' messages are silenced for the run. Destroying the
// speaker stops its thread, waiting at most a second for a hung server.
std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options = {});
