#pragma once
// The speaker through libpulse, the client library of PulseAudio that PipeWire serves too
// (pipewire-pulse). A thread of the speaker's own keeps the connection; the game only posts tone
// changes.
//
// The stream stays connected for the run. While sounds come it plays, and the thread writes it
// ahead of the server: the samples that no change can reach any more, then a stretch more as
// they sound if nothing changes (silence far ahead, a sounding tone a little). A change rewrites
// the queued samples from where it lands, so each step keeps its place. The server asks for more
// only about once a second and reports its clock only when asked, so between changes the thread
// sleeps. The first change of a sound wakes the thread; while it goes on changing in quick steps
// (a sweep), the thread looks for them every 2 ms by itself, so that the game's calls do not wake
// it step by step. After two seconds of silence the stream is corked (the server's sink can
// suspend, and nothing wakes), and the next tone uncorks it. A lost or hung server is left and
// reconnected when tones come, and where no server answers at start the speaker says so
// (NoDevice) and another driver can take over.

#include <functional>
#include <memory>

#include "console/terminal/speaker.h"

// Starts the speaker's thread and returns at once. noServer, when given, is called on that
// thread when no server answered at start (the speaker is NoDevice from then on), unless the
// speaker is being destroyed.
std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz = 48000, std::function<void()> noServer = {});
