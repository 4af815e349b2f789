#include "console/terminal/pulse_speaker.h"

#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "console/terminal/speaker_thread.h"
#include "console/terminal/tone_model.h"

namespace {

using namespace std::chrono_literals;

// Silence after which the stream closes, so that the server's sink can suspend: long enough to
// stay open through a countdown and between the sounds of one answer.
constexpr MonoTime QuietBeforeClose = 2s;
// Samples written after the settled ones, as they sound if nothing changes, and how often they
// are topped up: the server never runs dry between two top-ups.
constexpr MonoTime WriteAhead = 120ms;
constexpr MonoTime TopUpEvery = 60ms;
// While a sound changes in quick steps (the last two changes came within QuickSteps of each
// other, and the last within QuickSteps of now), the thread also looks for changes this often by
// itself: the steps of a sweep then wake nobody. A tick's two changes, 50 ms apart, wake it.
constexpr MonoTime LookEvery = 2ms;
constexpr MonoTime QuickSteps = 10ms;
// The most settled samples written at once; a thread held up for longer drops the oldest,
// which the server has played (as silence) meanwhile.
constexpr MonoTime MostSettled = 200ms;
// No timing reply from the server for this long: it hangs. libpulse asks at least every 1.5 s
// while the stream runs.
constexpr MonoTime StallAfter = 3s;
// While tones want a server and none answers, the next try comes this much later.
constexpr MonoTime RetryEvery = 200ms;
// How long destroying the speaker waits for its thread, which a hung server may hold.
constexpr MonoTime StopWait = 1s;

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

int SamplesIn(MonoTime time, int rateHz) {
    return static_cast<int>(time.count() * rateHz / 1'000'000'000);
}

// What the game thread and the speaker's thread share; it lives as long as either needs it.
struct PulseChannel {
    PulseChannel(int rateHz, std::function<void()> noServer)
        : RateHz(rateHz), Model(rateHz), NoServer(std::move(noServer)), Loop(pa_mainloop_new()) {}
    // The loop outlives the thread: the game thread may still be waking it.
    ~PulseChannel() { pa_mainloop_free(Loop); }
    PulseChannel(const PulseChannel&) = delete;
    PulseChannel& operator=(const PulseChannel&) = delete;

    const int RateHz;
    ToneModel Model;
    const std::function<void()> NoServer;
    std::atomic<SoundState> State{SoundState::Opening};
    std::atomic<int> StreamsOpened{0};
    std::atomic<bool> Stop{false};
    std::atomic<bool> Posted{false};  // a tone came since the thread last looked
    // When the thread looks at the tones next by itself (nanoseconds on the monotonic clock): a
    // tone wakes it only when that is later than LookEvery from now. Far off while it sleeps
    // until a tone comes, at once while it works.
    std::atomic<std::int64_t> NextLook{0};
    std::atomic<std::int64_t> LastPost{0};  // when the game last posted a tone
    std::atomic<bool> QuickPost{false};     // ...within QuickSteps of the one before
    pa_mainloop* const Loop;

    std::mutex Lock;
    std::condition_variable Wake;  // while no server is connected
    bool ToneWaiting = false;
    bool Finished = false;
};

enum class Reached : std::uint8_t { Ready, Refused, NotPipeWire, Stopped };

class PulseKeeper {
  public:
    explicit PulseKeeper(std::shared_ptr<PulseChannel> channel)
        : Ch_(std::move(channel)),
          Loop_(Ch_->Loop),
          AheadSamples_(SamplesIn(WriteAhead, Ch_->RateHz)),
          MostSettledSamples_(SamplesIn(MostSettled, Ch_->RateHz)),
          Fresh_(static_cast<std::size_t>(AheadSamples_ + MostSettledSamples_)),
          Sent_(Fresh_.size()) {}

    void Run() {
        bool everReady = false;
        while (!Ch_->Stop) {
            Reached reached = Connect();
            if (reached == Reached::Ready) {
                everReady = true;
                Serve();
            } else if ((reached == Reached::Refused && !everReady) ||
                       reached == Reached::NotPipeWire) {
                Ch_->State = SoundState::NoDevice;
                Disconnect();
                if (Ch_->NoServer && !Ch_->Stop) {
                    Ch_->NoServer();
                }
                break;
            }
            Disconnect();
            if (Ch_->Stop) {
                break;
            }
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
    // Turns the loop until a tone comes, the speaker stops or the deadline passes (the loop's
    // own events, such as sending what was written, do not end the wait). false when the loop
    // failed.
    bool WaitForTone(MonoTime deadline) {
        for (;;) {
            const MonoTime now = MonotonicNow();
            const bool quick = Ch_->QuickPost && now - MonoTime(Ch_->LastPost.load()) < QuickSteps;
            const MonoTime look = quick ? std::min(deadline, now + LookEvery) : deadline;
            // Published before Posted is read, as the game sets Posted before it reads this: a
            // tone is either seen here or wakes the loop.
            Ch_->NextLook = look.count();
            if (Ch_->Posted.exchange(false) || Ch_->Stop || now >= deadline) {
                Ch_->NextLook = 0;
                return true;
            }
            const bool turned = IterateFor(look - now);
            Ch_->NextLook = 0;
            if (!turned) {
                return false;
            }
        }
    }

    // One turn of the loop, sleeping at most timeout (or until the game wakes it). false when
    // the loop failed.
    bool IterateFor(MonoTime timeout) {
        const auto timeoutUs =
            static_cast<int>(std::clamp<std::int64_t>(timeout.count() / 1000, 0, 1'000'000'000));
        return pa_mainloop_prepare(Loop_, timeoutUs) >= 0 && pa_mainloop_poll(Loop_) >= 0 &&
               pa_mainloop_dispatch(Loop_) >= 0;
    }

    // Turns the loop until ready() or failed(): a hung server holds this until it goes on or
    // the speaker stops.
    template <typename Ready, typename Failed>
    Reached TurnUntil(Ready ready, Failed failed) {
        while (!ready()) {
            if (Ch_->Stop) {
                return Reached::Stopped;
            }
            if (failed() || !IterateFor(1s)) {
                return Reached::Refused;
            }
        }
        return Reached::Ready;
    }

    Reached Connect() {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "VORLAX");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
        Context_ = pa_context_new_with_proplist(pa_mainloop_get_api(Loop_), "VORLAX", properties);
        pa_proplist_free(properties);
        if (Context_ == nullptr ||
            pa_context_connect(Context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return Reached::Refused;
        }
        Reached reached = TurnUntil(
            [this] { return ContextIs(PA_CONTEXT_READY); },
            [this] { return ContextIs(PA_CONTEXT_FAILED) || ContextIs(PA_CONTEXT_TERMINATED); });
        if (reached != Reached::Ready) {
            return reached;
        }
        if (!ServedByPipeWire()) {
            return Reached::NotPipeWire;
        }
        return OpenStream() ? Reached::Ready : Reached::Refused;
    }

    // PulseAudio's own server starts a new stream on an idle sink only at the sink's next wake-up
    // (up to 2 s later on its null sink): there SDL's driver, which the server answers at once,
    // serves better. pipewire-pulse names PipeWire in its server name.
    bool ServedByPipeWire() {
        struct Answer {
            bool Came = false;
            bool PipeWire = false;
        } answer;
        pa_operation* asked = pa_context_get_server_info(
            Context_,
            [](pa_context*, const pa_server_info* info, void* to) {
                auto* answer = static_cast<Answer*>(to);
                answer->Came = true;
                answer->PipeWire = info != nullptr && info->server_name != nullptr &&
                                   std::strstr(info->server_name, "PipeWire") != nullptr;
            },
            &answer);
        if (asked == nullptr) {
            return false;
        }
        pa_operation_unref(asked);
        return TurnUntil([&] { return answer.Came; },
                         [this] { return !ContextIs(PA_CONTEXT_READY); }) == Reached::Ready &&
               answer.PipeWire;
    }

    bool ContextIs(pa_context_state_t state) const {
        return pa_context_get_state(Context_) == state;
    }
    bool StreamIs(pa_stream_state_t state) const { return pa_stream_get_state(Stream_) == state; }

    bool OpenStream() {
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(Ch_->RateHz), 1};
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "VORLAX speaker");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
        Stream_ =
            pa_stream_new_with_proplist(Context_, "VORLAX speaker", &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (Stream_ == nullptr) {
            return false;
        }
        pa_stream_set_latency_update_callback(Stream_, &PulseKeeper::OnTiming, this);
        // The server keeps a short latency of its own and starts playing after one buffer;
        // everything beyond that is written ahead by the thread, and rewritten where it changes.
        const auto bufferBytes =
            static_cast<std::uint32_t>(SamplesIn(SpeakerBufferTime, Ch_->RateHz) * 2);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = bufferBytes * 4;
        attributes.prebuf = bufferBytes;
        attributes.minreq = bufferBytes;
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(Stream_, nullptr, &attributes, flags, nullptr, nullptr) <
            0) {
            return false;
        }
        if (TurnUntil([this] { return StreamIs(PA_STREAM_READY); },
                      [this] {
                          return StreamIs(PA_STREAM_FAILED) || StreamIs(PA_STREAM_TERMINATED);
                      }) != Reached::Ready) {
            return false;
        }
        Ch_->Model.StartStream();
        OpenedAt_ = LastTimingAt_ = MonotonicNow();
        FirstPass_ = true;
        SentFrom_ = SentEnd_ = 0;
        ++Ch_->StreamsOpened;
        Ch_->State = SoundState::Streaming;
        return true;
    }

    void CloseStream() {
        if (Stream_ != nullptr) {
            pa_stream_set_latency_update_callback(Stream_, nullptr, nullptr);
            pa_stream_disconnect(Stream_);
            pa_stream_unref(Stream_);
            Stream_ = nullptr;
        }
    }

    void Disconnect() {
        CloseStream();
        if (Context_ != nullptr) {
            pa_context_disconnect(Context_);
            pa_context_unref(Context_);
            Context_ = nullptr;
        }
    }

    // A timing reply of the server: when sample 0 of the stream is heard, from the sample
    // being heard now. The model takes it over between sounds.
    static void OnTiming(pa_stream* stream, void* self) {
        auto* keeper = static_cast<PulseKeeper*>(self);
        const MonoTime now = MonotonicNow();
        keeper->LastTimingAt_ = now;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        pa_usec_t heardUs = 0;
        if (!keeper->FirstPass_ && timing != nullptr && timing->playing != 0 &&
            pa_stream_get_time(stream, &heardUs) == 0 && heardUs > 0) {
            keeper->Ch_->Model.FollowStart(now -
                                           MonoTime(static_cast<std::int64_t>(heardUs) * 1000));
        }
    }

    // Streams while tones come and rests in between, until the server goes away or hangs, or
    // the speaker stops.
    void Serve() {
        while (!Ch_->Stop && ContextIs(PA_CONTEXT_READY)) {
            const MonoTime now = MonotonicNow();
            if (Stream_ == nullptr) {
                if (Ch_->Model.Wanted(now, QuietBeforeClose)) {
                    if (!OpenStream()) {
                        return;
                    }
                    continue;
                }
                Ch_->State = SoundState::Resting;
                if (!WaitForTone(now + 24h)) {
                    return;
                }
                continue;
            }
            if (!StreamIs(PA_STREAM_READY) || now - LastTimingAt_ > StallAfter) {
                return;  // dropped by the server, or the server hangs
            }
            if (now - OpenedAt_ >= QuietBeforeClose && !Ch_->Model.Wanted(now, QuietBeforeClose)) {
                CloseStream();
                continue;
            }
            TopUp();
            if (!WaitForTone(now + TopUpEvery)) {
                return;
            }
        }
    }

    // The settled samples and the ones written ahead, sent from the first that differs from
    // what the server holds already.
    void TopUp() {
        const MonoTime now = MonotonicNow();
        FollowServerClock(now);
        ToneModel& model = Ch_->Model;
        std::int64_t start = model.Rendered();
        const std::int64_t settled = model.SettledEnd(now);
        while (settled - start > MostSettledSamples_) {
            const int dropped = static_cast<int>(std::min<std::int64_t>(
                settled - start - MostSettledSamples_, static_cast<std::int64_t>(Fresh_.size())));
            model.RenderNext(Fresh_.data(), dropped, now);
            start += dropped;
        }
        const int settledCount = static_cast<int>(settled - start);
        model.RenderNext(Fresh_.data(), settledCount, now);
        model.Preview(Fresh_.data() + settledCount, AheadSamples_);
        const std::int64_t end = settled + AheadSamples_;

        std::int64_t from = std::max(start, SentEnd_);
        for (std::int64_t at = std::max(start, SentFrom_); at < std::min(SentEnd_, end); ++at) {
            if (Fresh_[static_cast<std::size_t>(at - start)] !=
                Sent_[static_cast<std::size_t>(at - SentFrom_)]) {
                from = at;
                break;
            }
        }
        if (from < end) {
            pa_stream_write(Stream_, Fresh_.data() + (from - start),
                            static_cast<std::size_t>(end - from) * sizeof(std::int16_t), nullptr,
                            from * static_cast<std::int64_t>(sizeof(std::int16_t)),
                            PA_SEEK_ABSOLUTE);
        }
        std::copy(Fresh_.begin(), Fresh_.begin() + (end - start), Sent_.begin());
        SentFrom_ = start;
        SentEnd_ = end;
    }

    // Before the server's first timing reply, the first samples are taken as due now.
    void FollowServerClock(MonoTime now) {
        if (FirstPass_) {
            Ch_->Model.FollowStart(now);
            FirstPass_ = false;
        }
    }

    // With no server: sleeps until tones want one, then tries every RetryEvery while they do
    // (tones of that time wake nobody). false when the speaker stops. The tones of that time go
    // unheard: the next stream catches up only the ones made while it opens.
    bool WaitForTonesAndRetry() {
        SkipUnheard();
        Ch_->NextLook = MonoTime::max().count();
        std::unique_lock<std::mutex> lock(Ch_->Lock);
        Ch_->ToneWaiting = false;
        if (!Ch_->Model.Wanted(MonotonicNow(), QuietBeforeClose)) {
            Ch_->Wake.wait(lock, [this] { return Ch_->Stop || Ch_->ToneWaiting; });
        } else {
            Ch_->NextLook = 0;  // it tries again by itself
            Ch_->Wake.wait_for(lock, RetryEvery, [this] { return Ch_->Stop.load(); });
            lock.unlock();
            SkipUnheard();
        }
        Ch_->NextLook = 0;
        return !Ch_->Stop;
    }

    void SkipUnheard() { Ch_->Model.SkipUntil(MonotonicNow() - ToneModel::StampSlack); }

    std::shared_ptr<PulseChannel> Ch_;
    pa_mainloop* const Loop_;
    const int AheadSamples_;
    const int MostSettledSamples_;
    pa_context* Context_ = nullptr;
    pa_stream* Stream_ = nullptr;
    MonoTime OpenedAt_{0};
    MonoTime LastTimingAt_{0};
    bool FirstPass_ = true;
    std::vector<std::int16_t> Fresh_;  // the samples of this pass, from the model's position
    std::vector<std::int16_t> Sent_;   // what the server holds for [SentFrom_, SentEnd_)
    std::int64_t SentFrom_ = 0, SentEnd_ = 0;
};

class ThreadedPulseSpeaker final : public Speaker {
  public:
    ThreadedPulseSpeaker(int rateHz, std::function<void()> noServer)
        : Ch_(std::make_shared<PulseChannel>(rateHz, std::move(noServer))),
          Thread_(StartSpeakerThread(
              [channel = Ch_]() mutable { PulseKeeper(std::move(channel)).Run(); })) {}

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
            WakeThreadUnlessItLooksSoon();
        }
    }
    void Beep(MonoTime stamp) override {
        if (Ch_->State != SoundState::NoDevice) {
            Ch_->Model.PostBeep(stamp);
            WakeThreadUnlessItLooksSoon();
        }
    }

    SoundState State() const override { return Ch_->State; }
    std::string DriverName() const override { return "pulse"; }
    int StreamsOpened() const override { return Ch_->StreamsOpened; }

  private:
    void WakeThreadUnlessItLooksSoon() {
        const MonoTime now = MonotonicNow();
        Ch_->QuickPost = now - MonoTime(Ch_->LastPost.load()) < QuickSteps;
        Ch_->LastPost = now.count();
        Ch_->Posted = true;
        if (MonoTime(Ch_->NextLook.load()) > now + LookEvery) {
            WakeThread();
        }
    }

    // The thread sleeps either in the loop (with a server) or on the condition (without one).
    void WakeThread() {
        Ch_->Posted = true;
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

std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz, std::function<void()> noServer) {
    return std::make_unique<ThreadedPulseSpeaker>(rateHz, std::move(noServer));
}
