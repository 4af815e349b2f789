#pragma once
// The PC speaker's stand-in: a square-wave tone that starts, changes pitch and stops at the
// moments stamped on each call (CLOCK_MONOTONIC times, as the terminal device keeps them). The
// speaker keeps its sound stream on a thread of its own: the calls never wait for the sound
// server, and a server that is slow, hung or gone leaves the game silent, not stuck.

#include <cstdint>
#include <memory>
#include <string>

#include "console/device.h"

enum class SoundState : std::uint8_t {
    Opening,    // the first connection or open is under way; tones meanwhile are not heard
    Streaming,  // the stream runs
    Resting,    // the stream is stopped: silence for a while, or the server went away
    NoDevice,   // nothing opened at start: silent for the run
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    // hz 0 silences the speaker; any other value starts the tone or changes its pitch.
    virtual void Tone(MonoTime stamp, std::uint16_t hz) = 0;
    // A short beep that does not block the caller.
    virtual void Beep(MonoTime stamp) = 0;

    // Where the driver stands, for tests and the benchmark.
    virtual SoundState State() const = 0;
    // The audio driver that serves it (SDL's "pipewire", "pulseaudio", ...), or "".
    virtual std::string DriverName() const = 0;
    // Times the stream started: one at the first sound, one more for each return from rest or
    // loss.
    virtual int StreamsOpened() const = 0;
};

// A speaker driver by name: "pulse" (libpulse to pipewire-pulse; on PulseAudio's own server it
// steps aside and is NoDevice) or "sdl" (SDL2's audio: pipewire, pulseaudio, then alsa, or
// SDL_AUDIODRIVER's choice); nullptr for another name. Each returns at once.
std::unique_ptr<Speaker> OpenSpeakerDriver(const char* name);

// The best speaker this machine has: "pulse" where a PipeWire server runs (and answers libpulse
// at start), otherwise "sdl", which SDL_AUDIODRIVER also chooses. Returns at once and never
// prints anything: the sound device opens in the background, and the speaker is silent until it
// is ready or where none opens.
std::unique_ptr<Speaker> OpenSpeaker();
