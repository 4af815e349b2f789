#include "console/terminal/sdl_speaker.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "console/terminal/pipewire_socket.h"
#include "console/terminal/speaker_thread.h"
#include "console/terminal/tone_model.h"

namespace {

using namespace std::chrono_literals;

// Silence after which the stream closes, so that the server's sink can suspend. Long enough to
// stay open through a countdown (a tick every second) and between the sounds of one answer.
constexpr MonoTime QuietBeforeClose = 2s;
// How often an open stream is looked at: for silence, for a server that dropped it, for a
// callback that stopped.
constexpr MonoTime CheckEvery = 250ms;
// A stream whose callback has not run for this long has stopped taking samples (a hung server).
// Generous: a sink of high latency (PulseAudio's null sink alone) asks for samples in bursts.
constexpr MonoTime StallAfter = 2s;
// SDL's pipewire driver does not report a server that went away, so there the stall is how the
// loss is seen; PipeWire asks for samples every quantum (at most 8192 samples, 171 ms at 48 kHz).
constexpr MonoTime PipeWireStallAfter = 1s;
// While tones want a stream and none opens (the server is away), the next try comes this much
// later: a server that comes back is heard within this plus one open.
constexpr MonoTime RetryEvery = 200ms;
// How long destroying the speaker waits for its thread, which a hung server may hold.
constexpr MonoTime StopWait = 1s;

// The drivers tried in turn when neither the options nor SDL_AUDIODRIVER name one. SDL's own
// order puts pulseaudio first, which on a PipeWire desktop goes through pipewire-pulse, about
// 15 ms slower. The pipewire driver is tried only where a PipeWire socket is there: elsewhere it
// would load libpipewire and its plugins (a few MiB) only to fail.
constexpr const char* DriverOrder[] = {"pipewire", "pulseaudio", "alsa"};
static_assert(std::string_view(DriverOrder[0]) == "pipewire");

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

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

// What the game thread and the speaker's thread share. It lives as long as either needs it: the
// thread may outlive the speaker while a hung server holds it.
struct Channel {
    explicit Channel(const SdlSpeakerOptions& options) : Options(options), Model(options.RateHz) {}

    const SdlSpeakerOptions Options;
    ToneModel Model;
    std::atomic<SoundState> State{SoundState::Opening};
    std::atomic<int> StreamsOpened{0};

    std::mutex Lock;  // never held across an SDL call
    std::condition_variable Wake;
    bool Stop = false;
    bool Finished = false;
    bool Resting = false;      // the thread waits for a tone
    bool ToneWaiting = false;  // a tone came while it rested
    char Driver[32] = "";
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
        std::lock_guard<std::mutex> guard(Channel_->Lock);
        Channel_->Finished = true;
        Channel_->Wake.notify_all();
    }

  private:
    // The first driver that opens a stream stays initialised; every other is shut down again,
    // so that none keeps a thread of its own waking (ALSA's device watch wakes 12 times a
    // second).
    bool OpenFirst() {
        const char* const* first = DriverOrder;
        const char* const* last = DriverOrder + std::size(DriverOrder);
        const char* chosen[1] = {Channel_->Options.DriverName};
        const char* environment = SDL_getenv("SDL_AUDIODRIVER");
        if (chosen[0] != nullptr || (environment != nullptr && environment[0] != '\0')) {
            first = chosen;  // nullptr: SDL's own choice, which follows SDL_AUDIODRIVER
            last = chosen + 1;
        }
        if (first == DriverOrder && !PipeWireSocketExists()) {
            ++first;
        }
        for (const char* const* driver = first; driver != last; ++driver) {
            if (Stopping()) {
                return false;
            }
            if (SDL_AudioInit(*driver) != 0) {
                continue;
            }
            if (OpenStream()) {
                std::lock_guard<std::mutex> guard(Channel_->Lock);
                SDL_strlcpy(Channel_->Driver, SDL_GetCurrentAudioDriver(), sizeof Channel_->Driver);
                if (SDL_strcmp(Channel_->Driver, "pipewire") == 0) {
                    StallLimit_ = PipeWireStallAfter;
                }
                return true;
            }
            SDL_AudioQuit();
        }
        return false;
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
                if (WaitOrStop(CheckEvery)) {
                    return;
                }
                MonoTime now = MonotonicNow();
                if (Lost(now)) {
                    CloseStream();
                    SkipUnheard();
                } else if (!Channel_->Model.Wanted(now, QuietBeforeClose)) {
                    CloseStream();
                }
            } else if (!RestUntilTone()) {
                return;
            } else {
                while (!OpenStream()) {
                    if (WaitOrStop(RetryEvery)) {
                        return;
                    }
                    SkipUnheard();
                    if (!Channel_->Model.Wanted(MonotonicNow(), QuietBeforeClose)) {
                        break;  // the tones are over: the next one tries again
                    }
                }
            }
        }
    }

    // The tones of the time no stream played went unheard; a stream opened next catches up only
    // those made from now on.
    void SkipUnheard() { Channel_->Model.SkipUntil(MonotonicNow() - ToneModel::StampSlack); }

    bool Lost(MonoTime now) {
        if (SDL_GetAudioDeviceStatus(Device_) == SDL_AUDIO_STOPPED) {
            return true;  // the driver saw the server go
        }
        MonoTime lastRender = std::max(Channel_->Model.LastRenderAt(), OpenedAt_);
        return now - lastRender > StallLimit_;
    }

    // Sleeps until a tone wants a stream; false when the speaker stops instead.
    bool RestUntilTone() {
        std::unique_lock<std::mutex> lock(Channel_->Lock);
        Channel_->Resting = true;
        // Tones that came while the stream closed have not woken anyone.
        if (Channel_->Model.Wanted(MonotonicNow(), QuietBeforeClose)) {
            Channel_->ToneWaiting = true;
        }
        Channel_->Wake.wait(lock, [this] { return Channel_->Stop || Channel_->ToneWaiting; });
        Channel_->Resting = false;
        Channel_->ToneWaiting = false;
        return !Channel_->Stop;
    }

    // true when the speaker stops.
    bool WaitOrStop(MonoTime timeout) {
        std::unique_lock<std::mutex> lock(Channel_->Lock);
        return Channel_->Wake.wait_for(lock, timeout, [this] { return Channel_->Stop; });
    }

    bool Stopping() {
        std::lock_guard<std::mutex> guard(Channel_->Lock);
        return Channel_->Stop;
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

class ThreadedSdlSpeaker final : public Speaker {
  public:
    explicit ThreadedSdlSpeaker(const SdlSpeakerOptions& options)
        : Channel_(std::make_shared<Channel>(options)),
          Thread_(StartSpeakerThread([channel = Channel_]() mutable {
              StreamKeeper keeper(std::move(channel));
              keeper.Run();
          })) {}

    ~ThreadedSdlSpeaker() override {
        std::unique_lock<std::mutex> lock(Channel_->Lock);
        Channel_->Stop = true;
        Channel_->Wake.notify_all();
        bool finished =
            Channel_->Wake.wait_for(lock, StopWait, [this] { return Channel_->Finished; });
        lock.unlock();
        if (finished) {
            Thread_.join();
        } else {
            Thread_.detach();  // held by a hung server; it ends with the process
        }
    }
    ThreadedSdlSpeaker(const ThreadedSdlSpeaker&) = delete;
    ThreadedSdlSpeaker& operator=(const ThreadedSdlSpeaker&) = delete;

    void Tone(MonoTime stamp, std::uint16_t hz) override {
        if (Channel_->State != SoundState::NoDevice) {
            Channel_->Model.PostTone(stamp, hz);
            WakeIfResting();
        }
    }
    void Beep(MonoTime stamp) override {
        if (Channel_->State != SoundState::NoDevice) {
            Channel_->Model.PostBeep(stamp);
            WakeIfResting();
        }
    }

    SoundState State() const override { return Channel_->State; }
    std::string DriverName() const override {
        std::lock_guard<std::mutex> guard(Channel_->Lock);
        return Channel_->Driver;
    }
    int StreamsOpened() const override { return Channel_->StreamsOpened; }

  private:
    void WakeIfResting() {
        std::lock_guard<std::mutex> guard(Channel_->Lock);
        if (Channel_->Resting && !Channel_->ToneWaiting) {
            Channel_->ToneWaiting = true;
            Channel_->Wake.notify_all();
        }
    }

    std::shared_ptr<Channel> Channel_;
    std::thread Thread_;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// SDL 2.26's pulseaudio driver never releases the operations of its device watch
// (pa_context_get_sink_info_by_index and the like): the leak checker is told about that one
// library's leaks, so that ours still show.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so.0\n";
}
#endif

std::unique_ptr<Speaker> OpenSdlSpeaker(const SdlSpeakerOptions& options) {
    // SDL 2.26 gives the stream role to PipeWire only; libpulse takes it from the environment
    // when it connects. Set here, on the game thread, before any thread reads the environment.
    ::setenv("PULSE_PROP_media.role", "game", 0);
    return std::make_unique<ThreadedSdlSpeaker>(options);
}
