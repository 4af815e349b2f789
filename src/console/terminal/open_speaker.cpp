#include <atomic>
#include <cstdlib>
#include <cstring>

#include "console/terminal/pipewire_socket.h"
#include "console/terminal/pulse_speaker.h"
#include "console/terminal/sdl_speaker.h"
#include "console/terminal/speaker.h"

namespace {

// libpulse first on a PipeWire desktop: it writes ahead and sleeps between changes, where SDL's
// audio thread wakes every buffer, and it leaves libpipewire out of the process. SDL's own drivers
// take over where pipewire-pulse does not answer at start.
class FallbackSpeaker final : public Speaker {
  public:
    FallbackSpeaker()
        : First_(OpenPulseSpeaker(48000, [this] {
              Second_ = OpenSdlSpeaker();
              Live_ = Second_.get();
          })) {}
    ~FallbackSpeaker() override {
        First_.reset();  // its thread, which may be starting the second, ends first
        Second_.reset();
    }
    FallbackSpeaker(const FallbackSpeaker&) = delete;
    FallbackSpeaker& operator=(const FallbackSpeaker&) = delete;

    void Tone(MonoTime stamp, std::uint16_t hz) override { Live().Tone(stamp, hz); }
    void Beep(MonoTime stamp) override { Live().Beep(stamp); }
    SoundState State() const override { return Live().State(); }
    std::string DriverName() const override { return Live().DriverName(); }
    int StreamsOpened() const override { return Live().StreamsOpened(); }

  private:
    Speaker& Live() const {
        Speaker* second = Live_.load(std::memory_order_acquire);
        return second != nullptr ? *second : *First_;
    }

    std::unique_ptr<Speaker> Second_;
    std::atomic<Speaker*> Live_{nullptr};  // Second_ once it took over
    std::unique_ptr<Speaker> First_;
};

struct SpeakerDriver {
    const char* Name;
    std::unique_ptr<Speaker> (*Open)();
};

constexpr SpeakerDriver SpeakerDrivers[] = {
    {"pulse", [] { return OpenPulseSpeaker(); }},
    {"sdl", [] { return OpenSdlSpeaker(); }},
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
    // SDL_AUDIODRIVER asks for one of SDL's drivers (tests render to a file through "disk").
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    if ((sdlDriver != nullptr && sdlDriver[0] != '\0') || !PipeWireSocketExists()) {
        return OpenSdlSpeaker();
    }
    return std::make_unique<FallbackSpeaker>();
}
