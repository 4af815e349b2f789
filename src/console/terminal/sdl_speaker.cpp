#include "console/terminal/sdl_speaker.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <functional>
#include <mutex>
#include <string>

#include "console/terminal/speaker_thread.h"
#include "console/terminal/tone_model.h"

namespace {

using namespace std::chrono_literals;

// How often an open stream is looked at: for silence, for a server that dropped it, for a
// callback that stopped.
constexpr MonoTime CheckEvery = 250ms;
// A stream whose callback has not run for this long has stopped taking samples (a hung server).
// Generous: a sink of high latency (PulseAudio's null sink alone) asks for samples in bursts.
constexpr MonoTime StallAfter = 2s;
// SDL's pipewire driver does not report a server that went away, so there the stall is how the
// loss is seen; PipeWire asks for samples every quantum (at most 8192 samples, 171 ms at 48 kHz).
constexpr MonoTime PipeWireStallAfter = 1s;

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentSdlLog(void*, int, SDL_LogPriority, const char*) {}

// A failed open makes ALSA and SDL write to standard error, over the game's screen. SDL must
// also leave the game's signal handling alone. Mixers show the game by these names.
void PrepareAudioLibraries() {
    snd_lib_error_set_handler(SilentAlsaError);
    SDL_LogSetOutputFunction(SilentSdlLog, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "VORLAX");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "VORLAX");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "VORLAX speaker");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
}

struct Channel final : SpeakerChannel {
    explicit Channel(const SdlSpeakerOptions& options)
        : SpeakerChannel(options.RateHz), Options(options) {}

    std::string Driver() const override {
        std::lock_guard<std::mutex> guard(Lock);
        return DriverName;
    }

    const SdlSpeakerOptions Options;
    char DriverName[32] = "";  // under Lock
};

// The speaker's thread: owns the SDL audio subsystem and the device.
class StreamKeeper {
  public:
    explicit StreamKeeper(std::shared_ptr<Channel> channel) : Channel_(std::move(channel)) {}

    void Run() {
        PrepareAudioLibraries();
        if (OpenFirst()) {
            Keep();
            // The driver stays initialised: SDL 2.26's pulseaudio driver loses some of its
            // memory when it is shut down, and the process ends soon after a speaker does.
            if (Device_ != 0) {
                SDL_CloseAudioDevice(Device_);
            }
        } else {
            Channel_->State = SoundState::NoDevice;
        }
        SDL_TLSCleanup();  // SDL's error texts of this thread, which SDL did not start
    }

  private:
    // A driver that opens no stream is shut down again, so that it keeps no thread of its own
    // waking (ALSA's device watch wakes 12 times a second).
    bool OpenFirst() {
        if (Channel_->Stop || SDL_AudioInit(Channel_->Options.DriverName) != 0) {
            return false;
        }
        if (!OpenStream()) {
            SDL_AudioQuit();
            return false;
        }
        std::lock_guard<std::mutex> guard(Channel_->Lock);
        SDL_strlcpy(Channel_->DriverName, SDL_GetCurrentAudioDriver(), sizeof Channel_->DriverName);
        if (SDL_strcmp(Channel_->DriverName, "pipewire") == 0) {
            StallLimit_ = PipeWireStallAfter;
        }
        return true;
    }

    bool OpenStream() {
        Channel_->Model.StartStream();
        SDL_AudioSpec wanted{};
        wanted.freq = Channel_->Options.RateHz;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        // A buffer of exactly 10 ms keeps the pacing of drivers that sleep whole milliseconds.
        wanted.samples = static_cast<Uint16>(Channel_->Options.RateHz / 100);
        wanted.callback = &StreamKeeper::Fill;
        wanted.userdata = &Channel_->Model;
        SDL_AudioSpec obtained{};
        Device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (Device_ == 0) {
            return false;
        }
        OpenedAt_ = MonotonicNow();
        SDL_PauseAudioDevice(Device_, 0);
        ++Channel_->StreamsOpened;
        Channel_->State = SoundState::Streaming;
        return true;
    }

    void CloseStream() {
        Channel_->State = SoundState::Resting;
        // A stream stuck on a hung server holds this until the server goes on or goes away.
        SDL_CloseAudioDevice(Device_);
        Device_ = 0;
    }

    // Streams while tones come, rests in between, until the speaker stops.
    void Keep() {
        for (;;) {
            if (Device_ != 0) {
                if (Channel_->WaitOrStop(CheckEvery)) {
                    return;
                }
                MonoTime now = MonotonicNow();
                if (Lost(now)) {
                    CloseStream();
                    Channel_->SkipUnheard();
                } else if (!Channel_->Model.Wanted(now, QuietBeforeRest)) {
                    CloseStream();
                }
            } else if (!Channel_->RestUntilTone()) {
                return;
            } else {
                while (!OpenStream()) {
                    if (Channel_->WaitOrStop(RetryEvery)) {
                        return;
                    }
                    Channel_->SkipUnheard();
                    if (!Channel_->Model.Wanted(MonotonicNow(), QuietBeforeRest)) {
                        break;  // the tones are over: the next one tries again
                    }
                }
            }
        }
    }

    bool Lost(MonoTime now) {
        if (SDL_GetAudioDeviceStatus(Device_) == SDL_AUDIO_STOPPED) {
            return true;  // the driver saw the server go
        }
        MonoTime lastRender = std::max(Channel_->Model.LastRenderAt(), OpenedAt_);
        return now - lastRender > StallLimit_;
    }

    static void Fill(void* model, Uint8* stream, int bytes) {
        static_cast<ToneModel*>(model)->Render(reinterpret_cast<std::int16_t*>(stream), bytes / 2,
                                               MonotonicNow());
    }

    std::shared_ptr<Channel> Channel_;
    SDL_AudioDeviceID Device_ = 0;
    MonoTime OpenedAt_{0};
    MonoTime StallLimit_ = StallAfter;
};

}  // namespace

std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options,
                                        std::function<void()> noDevice) {
    auto channel = std::make_shared<Channel>(options);
    return std::make_unique<ThreadedSpeaker>(
        channel,
        [channel]() mutable {
            StreamKeeper keeper(std::move(channel));
            keeper.Run();
        },
        std::move(noDevice));
}
