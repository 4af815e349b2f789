#pragma once
// The PC speaker's stand-in: a square-wave tone that starts, changes pitch and stops at the
// moments stamped on each call (CLOCK_MONOTONIC times, as the terminal device keeps them).

#include <cstdint>
#include <memory>

#include "console/device.h"

class Speaker {
  public:
    virtual ~Speaker() = default;
    // hz 0 silences the speaker; any other value starts the tone or changes its pitch.
    virtual void Tone(MonoTime stamp, std::uint16_t hz) = 0;
    // A short beep that does not block the caller.
    virtual void Beep(MonoTime stamp) = 0;
};

// A speaker that makes no sound: for machines where no audio device opens.
std::unique_ptr<Speaker> MakeSilentSpeaker();

// The best speaker this machine has; never prints anything and never delays the start noticeably.
std::unique_ptr<Speaker> OpenSpeaker();
