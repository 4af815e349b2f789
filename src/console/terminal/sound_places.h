#pragma once
// Where a sound server or a sound card can be reached, looked for as their clients would and at
// no cost: a few variables and file checks, with no client library loaded and no configuration
// read. Loading a client only to find nothing costs memory and time.

#include <string>

// The variable's value, or nullptr when it is unset or empty.
const char* Variable(const char* name);

// A PulseAudio server, or PipeWire's pipewire-pulse: PULSE_SERVER names one, or its socket is
// there (PULSE_RUNTIME_PATH/native, XDG_RUNTIME_DIR/pulse/native, or the system one).
bool PulseSocketExists();
// A PipeWire server's socket (PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR, and PIPEWIRE_REMOTE).
bool PipeWireSocketExists();
// An ALSA sound card: a control device in devices (the system's is /dev/snd).
bool AlsaCardExists(const std::string& devices = "/dev/snd");
