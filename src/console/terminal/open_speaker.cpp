#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "console/terminal/sound_places.h"
#include "console/terminal/speaker.h"
#include "console/terminal/speaker_module.h"

namespace {

// Silence for the run, at no cost: no thread, no library.
class SilentSpeaker final : public Speaker {
  public:
    void Tone(MonoTime, std::uint16_t) override {}
    void Beep(MonoTime) override {}
    SoundState State() const override { return SoundState::NoDevice; }
    std::string DriverName() const override { return ""; }
    int StreamsOpened() const override { return 0; }
};

using HandOver = std::function<void()>;

struct SpeakerDriver {
    const char* Name;
    // A variable that names this driver alone when it is set, or nullptr.
    const char* NamedBy;
    // Whether it can serve here, from variables and files alone.
    bool (*CanServe)(const char* alsaDevices);
    // Starts it and returns at once, through the speaker module where it needs it (module is
    // nullptr otherwise); handOver, when given, runs on its thread when it finds no server or
    // device at start.
    std::unique_ptr<Speaker> (*Open)(const SpeakerModuleTable* module, HandOver handOver);
    bool NeedsModule;
};

// libpulse first wherever its socket is there: it writes ahead, sleeps between changes and rests
// corked between sounds, where SDL's audio thread wakes every 10 ms buffer; and it leaves
// libpipewire out of the process.
constexpr SpeakerDriver SpeakerDrivers[] = {
    {"sdl", "SDL_AUDIODRIVER", [](const char*) { return false; },
     [](const SpeakerModuleTable* module, HandOver handOver) {
         return module->OpenSdl(nullptr, std::move(handOver));
     },
     true},
    {"pulse", nullptr, [](const char*) { return PulseSocketExists(); },
     [](const SpeakerModuleTable* module, HandOver handOver) {
         return module->OpenPulse(std::move(handOver));
     },
     true},
    {"pipewire", nullptr, [](const char*) { return PipeWireSocketExists(); },
     [](const SpeakerModuleTable* module, HandOver handOver) {
         return module->OpenSdl("pipewire", std::move(handOver));
     },
     true},
    {"alsa", nullptr, [](const char* alsaDevices) { return AlsaCardExists(alsaDevices); },
     [](const SpeakerModuleTable* module, HandOver handOver) {
         return module->OpenSdl("alsa", std::move(handOver));
     },
     true},
    {"none", nullptr, [](const char*) { return true; },
     [](const SpeakerModuleTable*, HandOver) -> std::unique_ptr<Speaker> {
         return std::make_unique<SilentSpeaker>();
     },
     false},
};
constexpr std::size_t DriverCount = std::size(SpeakerDrivers);

struct Choice {
    std::size_t Index;
    bool Named;  // the environment named it: it is used alone
};

// The driver to start from entry `from` on: one the environment names (only at the start),
// otherwise the first that can serve here. "none" always can.
Choice ChooseDriver(std::size_t from, const char* alsaDevices) {
    const char* wanted = from == 0 ? Variable("VORLAX_SOUND_DRIVER") : nullptr;
    std::size_t serving = DriverCount;
    for (std::size_t i = from; i < DriverCount; ++i) {
        const SpeakerDriver& driver = SpeakerDrivers[i];
        const bool named = wanted != nullptr ? std::strcmp(wanted, driver.Name) == 0
                                             : from == 0 && driver.NamedBy != nullptr &&
                                                   Variable(driver.NamedBy) != nullptr;
        if (named) {
            return {i, true};
        }
        if (serving == DriverCount && driver.CanServe(alsaDevices)) {
            serving = i;
        }
    }
    return {serving, false};
}

// Starts the driver, loading the speaker module first where it needs it. Where the module is
// missing or refused the speaker is silent for the run (every driver but "none" needs it), and
// whyNot says why.
std::unique_ptr<Speaker> OpenDriver(const SpeakerDriver& driver, HandOver handOver,
                                    std::string& whyNot) {
    const SpeakerModuleTable* module = nullptr;
    if (driver.NeedsModule && (module = LoadedSpeakerModule(whyNot)) == nullptr) {
        return std::make_unique<SilentSpeaker>();
    }
    return driver.Open(module, std::move(handOver));
}

// Why the driver that VORLAX_SOUND_DRIVER named is silent for the run, or "". Set on the game
// thread as the speaker opens: a named driver is used alone, so no driver's thread opens another.
std::string NamedDriverSilent;

// SDL 2.26 gives the stream role to PipeWire only, and libpulse takes it from the environment
// when it connects: set on the game thread, before any speaker's thread reads the environment.
void PrepareEnvironment() {
    ::setenv("PULSE_PROP_media.role", "game", 0);
}

// The chosen driver, and after it each one that takes over from a driver that found nothing at
// start.
class ChainedSpeaker final : public Speaker {
  public:
    explicit ChainedSpeaker(Choice first) { Start(first); }
    ~ChainedSpeaker() override {
        // In table order: a driver's thread may be starting the next one until it ends.
        for (std::unique_ptr<Speaker>& speaker : Started_) {
            speaker.reset();
        }
    }
    ChainedSpeaker(const ChainedSpeaker&) = delete;
    ChainedSpeaker& operator=(const ChainedSpeaker&) = delete;

    void Tone(MonoTime stamp, std::uint16_t hz) override { Live().Tone(stamp, hz); }
    void Beep(MonoTime stamp) override { Live().Beep(stamp); }
    SoundState State() const override { return Live().State(); }
    std::string DriverName() const override { return Live().DriverName(); }
    int StreamsOpened() const override { return Live().StreamsOpened(); }

  private:
    void Start(Choice choice) {
        const std::size_t index = choice.Index;
        HandOver handOver;
        if (!choice.Named && index + 1 < DriverCount) {
            handOver = [this, index] { Start(ChooseDriver(index + 1, "/dev/snd")); };
        }
        std::string whyNot;
        Started_[index] = OpenDriver(SpeakerDrivers[index], std::move(handOver), whyNot);
        if (!whyNot.empty() && choice.Named && Variable("VORLAX_SOUND_DRIVER") != nullptr) {
            NamedDriverSilent = whyNot;  // where it is set, only it names a driver
        }
        Live_.store(Started_[index].get(), std::memory_order_release);
    }

    Speaker& Live() const { return *Live_.load(std::memory_order_acquire); }

    std::unique_ptr<Speaker> Started_[DriverCount];
    std::atomic<Speaker*> Live_{nullptr};
};

}  // namespace

const char* ChosenSpeakerDriver(const char* alsaDevices) {
    return SpeakerDrivers[ChooseDriver(0, alsaDevices).Index].Name;
}

std::unique_ptr<Speaker> OpenSpeakerDriver(const char* name) {
    for (const SpeakerDriver& driver : SpeakerDrivers) {
        if (std::strcmp(driver.Name, name) == 0) {
            PrepareEnvironment();
            std::string whyNot;
            return OpenDriver(driver, {}, whyNot);
        }
    }
    return nullptr;
}

std::unique_ptr<Speaker> OpenSpeaker() {
    PrepareEnvironment();
    return std::make_unique<ChainedSpeaker>(ChooseDriver(0, "/dev/snd"));
}

std::string SpeakerNote() {
    return NamedDriverSilent.empty() ? "" : "no sound: " + NamedDriverSilent;
}

#if defined(__SANITIZE_ADDRESS__)
// SDL 2.26's pulseaudio driver never releases the operations of its device watch
// (pa_context_get_sink_info_by_index and the like): the leak checker is told about that one
// library's leaks, so that ours still show. The checker asks the program, not the module.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so.0\n";
}
#endif
