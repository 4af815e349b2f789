#include "console/terminal/pulse_speaker.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "console/terminal/tone_model.h"

namespace {

using namespace std::chrono_literals;

// Silence after which the stream is corked. Corking and uncorking cost one message each, so
// the stream rests between the ticks of a countdown and costs nothing there.
constexpr MonoTime QuietBeforeCork = 250ms;
// While uncorked, how often the thread looks at the silence when the server asks nothing.
constexpr pa_usec_t CheckEveryUs = 100'000;
// While tones want a stream and no server answers, the next try comes this much later.
constexpr MonoTime RetryEvery = 200ms;
// How long destroying the speaker waits for its thread, which a hung server may hold.
constexpr MonoTime StopWait = 1s;

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

// What the game thread and the speaker's thread share; it lives as long as either needs it.
struct PulseChannel {
    explicit PulseChannel(int rateHz)
        : RateHz(rateHz),
          Model(rateHz, static_cast<int>(rateHz * SpeakerBufferTime / 1s)),
          Loop(pa_mainloop_new()) {}
    // The loop outlives the thread: the game thread may still be waking it.
    ~PulseChannel() { pa_mainloop_free(Loop); }
    PulseChannel(const PulseChannel&) = delete;
    PulseChannel& operator=(const PulseChannel&) = delete;

    const int RateHz;
    ToneModel Model;
    std::atomic<SoundState> State{SoundState::Opening};
    std::atomic<int> StreamsOpened{0};
    std::atomic<bool> Stop{false};
    // Set by the thread while the stream is corked (or no server): a tone must wake it then.
    std::atomic<bool> Asleep{false};
    pa_mainloop* const Loop;

    std::mutex Lock;
    std::condition_variable Wake;  // while no server is connected
    bool ToneWaiting = false;
    bool Finished = false;
};

class PulseKeeper {
  public:
    explicit PulseKeeper(std::shared_ptr<PulseChannel> channel)
        : Ch_(std::move(channel)), Loop_(Ch_->Loop) {}

    void Run() {
        bool everConnected = false;
        while (!Ch_->Stop) {
            if (Connect()) {
                everConnected = true;
                Serve();
            } else if (!everConnected) {
                Ch_->State = SoundState::NoDevice;
                Disconnect();
                break;
            }
            Disconnect();
            Ch_->State = SoundState::Resting;
            if (!WaitForTonesAndRetry()) {
                break;
            }
        }
        Disconnect();
        std::lock_guard<std::mutex> guard(Ch_->Lock);
        Ch_->Finished = true;
        Ch_->Wake.notify_all();
    }

  private:
    // The server asks for samples as its clock plays them. Samples written now cover the
    // changes made up to now: each change is heard SpeakerLatency after its stamp on the
    // timeline of the requests, plus the server's own latency.
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
        auto* keeper = static_cast<PulseKeeper*>(self);
        std::size_t count = std::min(bytes / 2, std::size(keeper->Samples_));
        const MonoTime length(static_cast<std::int64_t>(count) * 1'000'000'000 /
                              keeper->Ch_->RateHz);
        keeper->Ch_->Model.Render(keeper->Samples_, static_cast<int>(count),
                                  MonotonicNow() + SpeakerLatency - length);
        pa_stream_write(stream, keeper->Samples_, count * 2, nullptr, 0, PA_SEEK_RELATIVE);
    }

    static void OnCheck(pa_mainloop_api* api, pa_time_event* event, const timeval*, void*) {
        timeval next{};
        pa_timeval_add(pa_gettimeofday(&next), CheckEveryUs);
        api->time_restart(event, &next);
    }

    // Iterates the loop until ready() or failed(); false on failure or a stop.
    template <typename Ready, typename Failed>
    bool IterateUntil(Ready ready, Failed failed) {
        while (!ready()) {
            if (failed() || Ch_->Stop || pa_mainloop_iterate(Loop_, 1, nullptr) < 0) {
                return false;
            }
        }
        return true;
    }

    bool Connect() {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "VORLAX");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
        Context_ = pa_context_new_with_proplist(pa_mainloop_get_api(Loop_), "VORLAX", properties);
        pa_proplist_free(properties);
        if (Context_ == nullptr ||
            pa_context_connect(Context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        auto contextIs = [this](pa_context_state_t state) {
            return pa_context_get_state(Context_) == state;
        };
        if (!IterateUntil(
                [&] { return contextIs(PA_CONTEXT_READY); },
                [&] { return contextIs(PA_CONTEXT_FAILED) || contextIs(PA_CONTEXT_TERMINATED); })) {
            return false;
        }
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(Ch_->RateHz), 1};
        pa_proplist* streamProperties = pa_proplist_new();
        pa_proplist_sets(streamProperties, PA_PROP_MEDIA_NAME, "VORLAX speaker");
        pa_proplist_sets(streamProperties, PA_PROP_MEDIA_ROLE, "game");
        Stream_ = pa_stream_new_with_proplist(Context_, "VORLAX speaker", &spec, nullptr,
                                              streamProperties);
        pa_proplist_free(streamProperties);
        if (Stream_ == nullptr) {
            return false;
        }
        pa_stream_set_write_callback(Stream_, &PulseKeeper::OnWrite, this);
        const auto bufferBytes = static_cast<std::uint32_t>(Ch_->RateHz * SpeakerBufferTime / 1s *
                                                            static_cast<int>(sizeof(std::int16_t)));
        // The server holds the speaker's latency of samples and asks for one buffer at a time:
        // fewer, larger requests cost less than a latency of one buffer would save.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = bufferBytes * SpeakerLatencyBuffers;
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = bufferBytes;
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(Stream_, nullptr, &attributes, flags, nullptr, nullptr) <
            0) {
            return false;
        }
        auto streamIs = [this](pa_stream_state_t state) {
            return pa_stream_get_state(Stream_) == state;
        };
        if (!IterateUntil(
                [&] { return streamIs(PA_STREAM_READY); },
                [&] { return streamIs(PA_STREAM_FAILED) || streamIs(PA_STREAM_TERMINATED); })) {
            return false;
        }
        Corked_ = true;
        Ch_->State = SoundState::Resting;
        Ch_->Asleep = true;  // before Serve's first look, so that no tone goes unseen
        return true;
    }

    void Disconnect() {
        if (Check_ != nullptr) {
            pa_mainloop_get_api(Loop_)->time_free(Check_);
            Check_ = nullptr;
        }
        if (Stream_ != nullptr) {
            pa_stream_set_write_callback(Stream_, nullptr, nullptr);
            pa_stream_disconnect(Stream_);
            pa_stream_unref(Stream_);
            Stream_ = nullptr;
        }
        if (Context_ != nullptr) {
            pa_context_disconnect(Context_);
            pa_context_unref(Context_);
            Context_ = nullptr;
        }
    }

    bool Connected() const {
        return pa_context_get_state(Context_) == PA_CONTEXT_READY &&
               pa_stream_get_state(Stream_) == PA_STREAM_READY;
    }

    // Corks and uncorks as tones come and go, until the server goes away or the speaker stops.
    void Serve() {
        while (!Ch_->Stop && Connected()) {
            MonoTime now = MonotonicNow();
            if (Corked_) {
                // Asleep was set before this look: a tone posted since either shows here or
                // wakes the loop.
                if (Ch_->Model.Wanted(now, QuietBeforeCork)) {
                    Uncork();
                }
            } else if (!Ch_->Model.Wanted(now, QuietBeforeCork)) {
                Cork();
                continue;  // look once more, now that tones wake the loop
            }
            if (pa_mainloop_iterate(Loop_, 1, nullptr) < 0) {
                return;
            }
        }
    }

    void Uncork() {
        Ch_->Asleep = false;
        Ch_->Model.StartStream();
        // The flush makes the sink take the stream's samples from now on at once, rather than
        // after what it rendered ahead while the stream was corked.
        for (pa_operation* done : {pa_stream_cork(Stream_, 0, nullptr, nullptr),
                                   pa_stream_flush(Stream_, nullptr, nullptr)}) {
            if (done != nullptr) {
                pa_operation_unref(done);
            }
        }
        Corked_ = false;
        ++Ch_->StreamsOpened;
        Ch_->State = SoundState::Streaming;
        timeval next{};
        pa_timeval_add(pa_gettimeofday(&next), CheckEveryUs);
        Check_ = pa_mainloop_get_api(Loop_)->time_new(pa_mainloop_get_api(Loop_), &next,
                                                      &PulseKeeper::OnCheck, nullptr);
    }

    void Cork() {
        if (Check_ != nullptr) {
            pa_mainloop_get_api(Loop_)->time_free(Check_);
            Check_ = nullptr;
        }
        for (pa_operation* done : {pa_stream_cork(Stream_, 1, nullptr, nullptr),
                                   pa_stream_flush(Stream_, nullptr, nullptr)}) {
            if (done != nullptr) {
                pa_operation_unref(done);
            }
        }
        Corked_ = true;
        Ch_->State = SoundState::Resting;
        Ch_->Asleep = true;
    }

    // With no server: sleeps until tones want one, then tries every RetryEvery while they do.
    // false when the speaker stops.
    bool WaitForTonesAndRetry() {
        std::unique_lock<std::mutex> lock(Ch_->Lock);
        Ch_->ToneWaiting = false;
        Ch_->Asleep = true;
        if (!Ch_->Model.Wanted(MonotonicNow(), QuietBeforeCork)) {
            Ch_->Wake.wait(lock, [this] { return Ch_->Stop || Ch_->ToneWaiting; });
        } else {
            Ch_->Wake.wait_for(lock, RetryEvery, [this] { return Ch_->Stop.load(); });
        }
        Ch_->Asleep = false;
        return !Ch_->Stop;
    }

    std::shared_ptr<PulseChannel> Ch_;
    pa_mainloop* Loop_ = nullptr;
    pa_context* Context_ = nullptr;
    pa_stream* Stream_ = nullptr;
    pa_time_event* Check_ = nullptr;
    bool Corked_ = true;
    std::int16_t Samples_[9600];  // 200 ms at 48 kHz: more than the server asks at once
};

class ThreadedPulseSpeaker final : public Speaker {
  public:
    explicit ThreadedPulseSpeaker(int rateHz) : Ch_(std::make_shared<PulseChannel>(rateHz)) {
        // Every signal blocked while the thread starts: it, and libpulse's own threads, keep
        // them blocked, so process signals reach the game's thread.
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        Thread_ = std::thread([channel = Ch_]() mutable { PulseKeeper(std::move(channel)).Run(); });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }

    ~ThreadedPulseSpeaker() override {
        Ch_->Stop = true;
        WakeThread();
        std::unique_lock<std::mutex> lock(Ch_->Lock);
        bool finished = Ch_->Wake.wait_for(lock, StopWait, [this] { return Ch_->Finished; });
        lock.unlock();
        if (finished) {
            Thread_.join();
        } else {
            Thread_.detach();  // held by a hung server; it ends with the process
        }
    }
    ThreadedPulseSpeaker(const ThreadedPulseSpeaker&) = delete;
    ThreadedPulseSpeaker& operator=(const ThreadedPulseSpeaker&) = delete;

    void Tone(MonoTime stamp, std::uint16_t hz) override {
        if (Ch_->State != SoundState::NoDevice) {
            Ch_->Model.PostTone(stamp, hz);
            WakeIfAsleep();
        }
    }
    void Beep(MonoTime stamp) override {
        if (Ch_->State != SoundState::NoDevice) {
            Ch_->Model.PostBeep(stamp);
            WakeIfAsleep();
        }
    }

    SoundState State() const override { return Ch_->State; }
    std::string DriverName() const override { return "pulse"; }
    int StreamsOpened() const override { return Ch_->StreamsOpened; }

  private:
    void WakeIfAsleep() {
        if (Ch_->Asleep) {
            WakeThread();
        }
    }

    void WakeThread() {
        {
            std::lock_guard<std::mutex> guard(Ch_->Lock);
            Ch_->ToneWaiting = true;
            Ch_->Wake.notify_all();
        }
        pa_mainloop_wakeup(Ch_->Loop);
    }

    std::shared_ptr<PulseChannel> Ch_;
    std::thread Thread_;
};

}  // namespace

std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz) {
    return std::make_unique<ThreadedPulseSpeaker>(rateHz);
}
