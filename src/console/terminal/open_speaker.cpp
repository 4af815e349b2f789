#include <cstring>

#include "console/terminal/pulse_speaker.h"
#include "console/terminal/sdl_speaker.h"
#include "console/terminal/speaker.h"

namespace {

struct SpeakerDriver {
    const char* Name;
    std::unique_ptr<Speaker> (*Open)();
};

std::unique_ptr<Speaker> OpenPulse() {
    return OpenPulseSpeaker();
}
std::unique_ptr<Speaker> OpenSdl() {
    return OpenSdlSpeaker();
}

// Best first. libpulse corks its stream while the speaker is silent and costs a fraction of
// SDL's CPU in a countdown; SDL reaches ALSA where no sound server runs.
constexpr SpeakerDriver SpeakerDrivers[] = {
    {"pulse", OpenPulse},
    {"sdl", OpenSdl},
};

// The drivers in turn: each takes over when the one before found no sound server at start.
class FallbackSpeaker final : public Speaker {
  public:
    FallbackSpeaker() : Current_(SpeakerDrivers[0].Open()) {}

    void Tone(MonoTime stamp, std::uint16_t hz) override { Live().Tone(stamp, hz); }
    void Beep(MonoTime stamp) override { Live().Beep(stamp); }
    SoundState State() const override { return Current_->State(); }
    std::string DriverName() const override { return Current_->DriverName(); }
    int StreamsOpened() const override { return Current_->StreamsOpened(); }

  private:
    Speaker& Live() {
        if (Current_->State() == SoundState::NoDevice && Next_ < std::size(SpeakerDrivers)) {
            Current_ = SpeakerDrivers[Next_++].Open();
        }
        return *Current_;
    }

    std::unique_ptr<Speaker> Current_;
    std::size_t Next_ = 1;
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeakerDriver(const char* name) {
    for (const SpeakerDriver& driver : SpeakerDrivers) {
        if (std::strcmp(driver.Name, name) == 0) {
            return driver.Open();
        }
    }
    return nullptr;
}

std::unique_ptr<Speaker> OpenSpeaker() {
    return std::make_unique<FallbackSpeaker>();
}
