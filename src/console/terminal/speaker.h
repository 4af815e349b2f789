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

// The speaker drivers, in the order they are chosen (one table in open_speaker.cpp):
//   "sdl"       SDL2's audio with SDL's own choice of its drivers; taken alone where
//               SDL_AUDIODRIVER names one (tests render to a file through "disk");
//   "pulse"     libpulse, where a PulseAudio server's socket is there: PulseAudio itself, or
//               PipeWire through pipewire-pulse;
//   "pipewire"  SDL2's pipewire driver, where a PipeWire socket is there without pipewire-pulse;
//   "alsa"      SDL2's alsa driver, where an ALSA card is there;
//   "none"      silence, where nothing else can serve: no sound library is loaded or set up.
// VORLAX_SOUND_DRIVER names one to take alone. Otherwise the first that can serve is taken, and a
// driver that finds no server or device at start hands over to the next that can. All but "none"
// are in the speaker module (speaker_module.h), loaded only when one of them is taken; where it
// is missing or refused, the speaker is silent.

// The driver OpenSpeaker starts with here; alsaDevices is where ALSA's cards would be.
const char* ChosenSpeakerDriver(const char* alsaDevices = "/dev/snd");

// A speaker driver by name, alone; nullptr for another name. Returns at once.
std::unique_ptr<Speaker> OpenSpeakerDriver(const char* name);

// The best speaker this machine has, as the table above chooses. Returns at once and never
// prints anything: the sound device opens in the background, and the speaker is silent until it
// is ready or where none opens. Call it before the process starts any thread: it sets the
// environment that the sound libraries read.
std::unique_ptr<Speaker> OpenSpeaker();

// Why the driver that VORLAX_SOUND_DRIVER named is silent (its module is missing or refused), or
// "": a line for after the game, never for its screen.
std::string SpeakerNote();
