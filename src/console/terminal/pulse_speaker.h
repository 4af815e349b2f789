#pragma once
// The speaker through libpulse, the client library of PulseAudio that PipeWire serves too
// (pipewire-pulse). A thread of the speaker's own keeps the connection; the game only posts tone
// changes.
//
// The thread writes the stream ahead of the server: the samples that no change can reach any
// more, then a stretch more as they sound if nothing changes. A change rewrites the queued
// samples from where it lands, so each step keeps its place, and between changes the thread
// wakes only to top the stream up (a few times a second). The first change of a sound wakes the
// thread; while it goes on changing in quick steps (a sweep), the thread looks for them every
// 2 ms by itself, so that the game's calls do not wake it step by step. Where the stream is heard
// comes from the server's clock. As with SDL, the stream closes after two seconds of silence, a
// lost or hung server is left and reconnected when tones come, and where no server answers at start
// the speaker says so (NoDevice) and another driver can take over.

#include <functional>
#include <memory>

#include "console/terminal/speaker.h"

// Starts the speaker's thread and returns at once. noServer, when given, is called on that
// thread when no server answered at start (the speaker is NoDevice from then on), unless the
// speaker is being destroyed.
std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz = 48000, std::function<void()> noServer = {});
