#include "console/terminal/sdl_speaker.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>
#include <signal.h>
#include <time.h>

#include "console/terminal/sdl_tone_renderer.h"

namespace {

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentSdlLog(void*, int, SDL_LogPriority, const char*) {}

// A failed open makes ALSA and SDL write to standard error, over the game's screen. SDL must
// also leave the game's signal handling alone.
void QuietAudioLibraries() {
    snd_lib_error_set_handler(SilentAlsaError);
    SDL_LogSetOutputFunction(SilentSdlLog, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Threads that SDL starts meanwhile inherit a mask that blocks every signal, so signals reach
// the game's own thread and wake its waits.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &Saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &Saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t Saved_;
};

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

class SdlSpeaker : public Speaker {
  public:
    explicit SdlSpeaker(int rateHz) : Renderer_(rateHz, rateHz / 100) {}
    // Closing the device stops the callback; SDL_Quit stays off the way out, as it can take a
    // tenth of a second and the process ends anyway.
    ~SdlSpeaker() override {
        if (Device_ != 0) {
            SDL_CloseAudioDevice(Device_);
        }
    }
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    bool Open(int rateHz) {
        SDL_AudioSpec wanted{};
        wanted.freq = rateHz;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        // A buffer of exactly 10 ms keeps the pacing of drivers that sleep whole milliseconds.
        wanted.samples = static_cast<Uint16>(rateHz / 100);
        wanted.callback = &SdlSpeaker::Fill;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        Device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (Device_ == 0) {
            return false;
        }
        SDL_PauseAudioDevice(Device_, 0);
        return true;
    }

    void Tone(MonoTime stamp, std::uint16_t hz) override { Renderer_.PostTone(stamp, hz); }
    void Beep(MonoTime stamp) override { Renderer_.PostBeep(stamp); }

  private:
    static void Fill(void* self, Uint8* stream, int bytes) {
        static_cast<SdlSpeaker*>(self)->Renderer_.Render(reinterpret_cast<std::int16_t*>(stream),
                                                         bytes / 2, MonotonicNow());
    }

    ToneRenderer Renderer_;
    SDL_AudioDeviceID Device_ = 0;
};

}  // namespace

std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options) {
    QuietAudioLibraries();
    SignalsBlocked blocked;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    const char* current = SDL_GetCurrentAudioDriver();
    if (options.DriverName != nullptr &&
        (current == nullptr || SDL_strcmp(current, options.DriverName) != 0) &&
        SDL_AudioInit(options.DriverName) != 0) {
        return nullptr;
    }
    auto speaker = std::make_unique<SdlSpeaker>(options.RateHz);
    if (!speaker->Open(options.RateHz)) {
        return nullptr;
    }
    return speaker;
}
