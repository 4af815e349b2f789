#pragma once
// The speaker through libpulse, the PulseAudio client library (PipeWire serves it as well,
// through pipewire-pulse). A thread of its own keeps the connection; the game only posts tone
// changes. A stream exists only while tones sound and for a quarter of a second after, so the
// server's sink can suspend and nothing wakes in silence; the tone model renders each request of
// the server at the time the server's clock says it will play, so a sound keeps its timing. A
// server that goes away is connected to again as soon as tones want it and it is back.

#include <memory>

#include "console/terminal/speaker.h"

// Connects in the background and returns at once; State() becomes NoDevice when no server
// answers at start. rateHz: signed 16-bit mono samples a second.
std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz = 48000);
