#include "console/terminal/pulse_speaker.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "console/terminal/speaker_thread.h"
#include "console/terminal/tone_model.h"

namespace {

using namespace std::chrono_literals;

// The server asks for more each time this much of the stream has played (its minimum request),
// instead of every quantum. With neither ADJUST_LATENCY nor EARLY_REQUESTS, both PulseAudio and
// pipewire-pulse give the sink (or the graph) a latency of tlength less two minimum requests, so
// tlength is set to keep that at one buffer.
constexpr MonoTime MinimumRequest = 1s;
constexpr MonoTime ServerLatency = SpeakerBufferTime;
// While a sound sounds or changes: the samples written after the settled ones, as they sound if
// nothing changes, and how often they are topped up, so that the server never runs dry between.
constexpr MonoTime WriteAhead = 120ms;
constexpr MonoTime TopUpEvery = 60ms;
// Silence after which the stream is corked, until the next sound uncorks it: a tick plays as the
// least a countdown can cost plays it, with nothing between ticks to wake anyone. Each sound then
// starts at the server's read position on the clock of its own moment, so no clock of the
// server's needs following. Silence is written ahead past it, so that the stream never runs dry
// before it corks.
constexpr MonoTime QuietBeforeCork = 200ms;
constexpr MonoTime SilenceAhead = QuietBeforeCork + 150ms;
// While a sound changes in quick steps (the last two changes came within QuickSteps of each
// other, and the last within QuickSteps of now), the thread also looks for changes this often by
// itself: the steps of a sweep then wake nobody. A tick's two changes, 50 ms apart, wake it.
constexpr MonoTime LookEvery = 2ms;
constexpr MonoTime QuickSteps = 10ms;
// The most settled samples written at once; a thread held up for longer drops the oldest,
// which the server has played (as silence) meanwhile.
constexpr MonoTime MostSettled = 200ms;
// A cork or uncork the server leaves unanswered this long: it hangs.
constexpr MonoTime StallAfter = 3s;

int SamplesIn(MonoTime time, int rateHz) {
    return static_cast<int>(time.count() * rateHz / 1'000'000'000);
}

// What the game thread and the speaker's thread share.
struct PulseChannel final : SpeakerChannel {
    explicit PulseChannel(int rateHz)
        : SpeakerChannel(rateHz), RateHz(rateHz), Loop(pa_mainloop_new()) {}
    // The loop outlives the thread: the game thread may still be waking it.
    ~PulseChannel() override { pa_mainloop_free(Loop); }

    // The first change of a sound wakes the thread; while a sound goes on changing in quick
    // steps, the thread looks by itself.
    void Posted() override {
        const MonoTime now = MonotonicNow();
        QuickPost = now - MonoTime(LastPost.load()) < QuickSteps;
        LastPost = now.count();
        Posted_ = true;
        if (MonoTime(NextLook.load()) > now + LookEvery) {
            WakeLoop();
            SpeakerChannel::Posted();  // when it rests with no server
        }
    }
    void WakeToStop() override { WakeLoop(); }
    std::string Driver() const override { return "pulse"; }

    // A tone came since the thread last looked.
    bool TakePosted() { return Posted_.exchange(false); }
    void WakeLoop() {
        Posted_ = true;
        pa_mainloop_wakeup(Loop);
    }

    const int RateHz;
    // When the thread looks at the tones next by itself (nanoseconds on the monotonic clock): a
    // tone wakes it only when that is later than LookEvery from now. Far off while it sleeps
    // until a tone comes, at once while it works.
    std::atomic<std::int64_t> NextLook{0};
    std::atomic<std::int64_t> LastPost{0};  // when the game last posted a tone
    std::atomic<bool> QuickPost{false};     // ...within QuickSteps of the one before
    pa_mainloop* const Loop;

  private:
    std::atomic<bool> Posted_{false};
};

enum class Reached : std::uint8_t { Ready, Refused, Stopped };

class PulseKeeper {
  public:
    explicit PulseKeeper(std::shared_ptr<PulseChannel> channel)
        : Ch_(std::move(channel)),
          Loop_(Ch_->Loop),
          AheadSamples_(SamplesIn(WriteAhead, Ch_->RateHz)),
          SilenceSamples_(SamplesIn(SilenceAhead, Ch_->RateHz)),
          MostSettledSamples_(SamplesIn(MostSettled, Ch_->RateHz)),
          Fresh_(static_cast<std::size_t>(MostSettledSamples_ + AheadSamples_)),
          Sent_(Fresh_.size()),
          Zeros_(static_cast<std::size_t>(SilenceSamples_)) {}

    void Run() {
        bool everReady = false;
        while (!Ch_->Stop) {
            Reached reached = Connect();
            if (reached == Reached::Ready) {
                everReady = true;
                Serve();
            } else if (reached == Reached::Refused && !everReady) {
                Ch_->State = SoundState::NoDevice;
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
    }

  private:
    // Turns the loop until a tone comes, the server asks or answers, the speaker stops or the
    // deadline passes (the loop's other events, such as sending what was written, do not end the
    // wait). false when the loop failed.
    bool WaitForTone(MonoTime deadline) {
        for (;;) {
            const MonoTime now = MonotonicNow();
            const bool quick = Ch_->QuickPost && now - MonoTime(Ch_->LastPost.load()) < QuickSteps;
            const MonoTime look = quick ? std::min(deadline, now + LookEvery) : deadline;
            // Published before Posted is read, as the game sets Posted before it reads this: a
            // tone is either seen here or wakes the loop.
            Ch_->NextLook = look.count();
            if (Ch_->TakePosted() || Attention_ || Ch_->Stop || now >= deadline) {
                Ch_->NextLook = 0;
                Attention_ = false;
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
        pa_context_set_state_callback(Context_, &PulseKeeper::OnStateChange, this);
        Reached reached = TurnUntil(
            [this] { return ContextIs(PA_CONTEXT_READY); },
            [this] { return ContextIs(PA_CONTEXT_FAILED) || ContextIs(PA_CONTEXT_TERMINATED); });
        if (reached != Reached::Ready) {
            return reached;
        }
        return OpenStream() ? Reached::Ready : Reached::Refused;
    }

    bool ContextIs(pa_context_state_t state) const {
        return pa_context_get_state(Context_) == state;
    }
    bool StreamIs(pa_stream_state_t state) const { return pa_stream_get_state(Stream_) == state; }

    // The stream stays connected for the run: it plays while sounds come and is corked between.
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
        pa_stream_set_state_callback(Stream_, &PulseKeeper::OnStateChange, this);
        pa_stream_set_write_callback(Stream_, &PulseKeeper::OnRequest, this);
        // Playback starts after one buffer; no timing updates are asked for, automatic or not.
        const auto requestBytes = Bytes(SamplesIn(MinimumRequest, Ch_->RateHz));
        const auto bufferBytes = Bytes(SamplesIn(SpeakerBufferTime, Ch_->RateHz));
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = 2 * requestBytes + Bytes(SamplesIn(ServerLatency, Ch_->RateHz));
        attributes.prebuf = bufferBytes;
        attributes.minreq = requestBytes;
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(Stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) < 0) {
            return false;
        }
        if (TurnUntil([this] { return StreamIs(PA_STREAM_READY); },
                      [this] {
                          return StreamIs(PA_STREAM_FAILED) || StreamIs(PA_STREAM_TERMINATED);
                      }) != Reached::Ready) {
            return false;
        }
        Corked_ = false;
        StartSound();
        return true;
    }

    static std::uint32_t Bytes(int samples) {
        return static_cast<std::uint32_t>(samples) * sizeof(std::int16_t);
    }

    // A sound that starts to play: the model takes the clock afresh, and its first samples go
    // where the server reads next.
    void StartSound() {
        Ch_->Model.StartStream();
        FirstPass_ = true;
        SentFrom_ = SentSoundEnd_ = SentEnd_ = 0;
        ServerWriteIndex_ = -1;
        Sounding_ = false;
        PlayingSince_ = MonotonicNow();
        TopUp();
        ++Ch_->StreamsOpened;
        Ch_->State = SoundState::Streaming;
    }

    void Cork(bool cork) {
        Ask(pa_stream_cork(Stream_, cork ? 1 : 0, nullptr, nullptr));
        Corked_ = cork;
        if (cork) {
            Ch_->State = SoundState::Resting;
        }
    }

    // Keeps the last cork or uncork until the server answers it.
    void Ask(pa_operation* asked) {
        ForgetAnswered();
        if (asked == nullptr) {
            return;
        }
        if (Asked_ != nullptr) {
            pa_operation_unref(Asked_);  // an older one stands for the server as well
        } else {
            AskedAt_ = MonotonicNow();
        }
        Asked_ = asked;
    }
    void ForgetAnswered() {
        if (Asked_ != nullptr && pa_operation_get_state(Asked_) != PA_OPERATION_RUNNING) {
            pa_operation_unref(Asked_);
            Asked_ = nullptr;
        }
    }
    bool Stalled(MonoTime now) {
        ForgetAnswered();
        return Asked_ != nullptr && now - AskedAt_ > StallAfter;
    }

    void Disconnect() {
        if (Stream_ != nullptr) {
            pa_stream_set_state_callback(Stream_, nullptr, nullptr);
            pa_stream_set_write_callback(Stream_, nullptr, nullptr);
            pa_stream_disconnect(Stream_);
            pa_stream_unref(Stream_);
            Stream_ = nullptr;
        }
        if (Context_ != nullptr) {
            pa_context_set_state_callback(Context_, nullptr, nullptr);
            pa_context_disconnect(Context_);
            pa_context_unref(Context_);
            Context_ = nullptr;
        }
        if (Asked_ != nullptr) {
            pa_operation_unref(Asked_);
            Asked_ = nullptr;
        }
    }

    static void OnStateChange(pa_context*, void* self) {
        static_cast<PulseKeeper*>(self)->Attention_ = true;
    }
    static void OnStateChange(pa_stream*, void* self) {
        static_cast<PulseKeeper*>(self)->Attention_ = true;
    }
    // The server asks for more (about once a second of playing): the thread tops up while it is
    // awake anyway.
    static void OnRequest(pa_stream*, std::size_t, void* self) {
        static_cast<PulseKeeper*>(self)->Attention_ = true;
    }

    // Plays while sounds come and rests corked in between, until the server goes away or
    // hangs, or the speaker stops.
    void Serve() {
        while (!Ch_->Stop && ContextIs(PA_CONTEXT_READY) && StreamIs(PA_STREAM_READY)) {
            const MonoTime now = MonotonicNow();
            if (Stalled(now)) {
                return;  // the server hangs
            }
            const MonoTime stallAt = Asked_ != nullptr ? AskedAt_ + StallAfter : MonoTime::max();
            if (Corked_) {
                if (Ch_->Model.Wanted(now, QuietBeforeCork)) {
                    StartSound();  // written where the server reads next, then let go
                    Cork(false);
                    continue;
                }
                if (!WaitForTone(std::min(stallAt, now + 24h))) {
                    return;
                }
                continue;
            }
            const MonoTime quietFrom = std::max(PlayingSince_, MonoTime(Ch_->LastPost.load()));
            if (now - quietFrom >= QuietBeforeCork && !Ch_->Model.Wanted(now, QuietBeforeCork)) {
                Cork(true);
                continue;
            }
            TopUp();
            const MonoTime next =
                Sounding_ ? MonotonicNow() + TopUpEvery : quietFrom + QuietBeforeCork;
            if (!WaitForTone(std::min(next, stallAt))) {
                return;
            }
        }
    }

    // The settled samples and the ones written ahead, sent from the first that differs from
    // what the server holds already. Past the last sound of either, both are silence: that is
    // neither compared nor kept, and goes out from a buffer of zeros.
    void TopUp() {
        const MonoTime now = MonotonicNow();
        ToneModel& model = Ch_->Model;
        if (FirstPass_) {
            model.FollowStart(now);  // the first samples are due now, until the server says
            FirstPass_ = false;
        }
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
        const bool silentAfter = model.Preview(Fresh_.data() + settledCount, AheadSamples_);
        std::int64_t soundEnd = settled + AheadSamples_;
        while (soundEnd > start && Fresh_[static_cast<std::size_t>(soundEnd - 1 - start)] == 0) {
            --soundEnd;
        }
        std::int64_t end = settled + AheadSamples_;
        Sounding_ = !silentAfter;
        if (silentAfter) {
            end = std::max(SentEnd_, settled + SilenceSamples_);  // until the stream corks
        }

        std::int64_t from = std::max(start, SentEnd_);
        bool differs = false;
        const std::int64_t compareEnd =
            std::min({SentEnd_, end, std::max(soundEnd, SentSoundEnd_)});
        for (std::int64_t at = std::max(start, SentFrom_); at < compareEnd; ++at) {
            const std::int16_t fresh =
                at < soundEnd ? Fresh_[static_cast<std::size_t>(at - start)] : 0;
            const std::int16_t sent =
                at < SentSoundEnd_ ? Sent_[static_cast<std::size_t>(at - SentFrom_)] : 0;
            if (fresh != sent) {
                from = at;
                differs = true;
                break;
            }
        }
        if (!differs && end < SentEnd_) {
            from = end - 1;  // the server holds more than is still right: its queue ends here
        }
        for (std::int64_t at = from; at < end;) {
            const bool rendered = at < soundEnd;
            const std::int64_t count =
                rendered ? soundEnd - at : std::min<std::int64_t>(end - at, SilenceSamples_);
            const std::int16_t* samples = rendered ? Fresh_.data() + (at - start) : Zeros_.data();
            // A sound's first samples go where the server reads next; the rest follow them, or
            // go back over what the server holds from where they change.
            const bool first = ServerWriteIndex_ < 0;
            pa_stream_write(
                Stream_, samples, static_cast<std::size_t>(count) * sizeof(std::int16_t), nullptr,
                first ? 0
                      : (at - ServerWriteIndex_) * static_cast<std::int64_t>(sizeof(std::int16_t)),
                first ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
            at += count;
            ServerWriteIndex_ = at;
        }
        std::copy(Fresh_.begin(), Fresh_.begin() + (soundEnd - start), Sent_.begin());
        SentFrom_ = start;
        SentSoundEnd_ = soundEnd;
        SentEnd_ = end;
    }

    // With no server: sleeps until tones want one, then tries every RetryEvery while they do
    // (tones of that time wake nobody). false when the speaker stops. The tones of that time go
    // unheard: the next stream catches up only the ones made while it opens.
    bool WaitForTonesAndRetry() {
        Ch_->SkipUnheard();
        Ch_->NextLook = MonoTime::max().count();
        bool goOn = Ch_->Model.Wanted(MonotonicNow(), QuietBeforeRest)
                        ? !Ch_->WaitOrStop(RetryEvery)  // it tries again by itself
                        : Ch_->RestUntilTone();
        Ch_->NextLook = 0;
        Ch_->SkipUnheard();
        return goOn;
    }

    std::shared_ptr<PulseChannel> Ch_;
    pa_mainloop* const Loop_;
    const int AheadSamples_;
    const int SilenceSamples_;
    const int MostSettledSamples_;
    pa_context* Context_ = nullptr;
    pa_stream* Stream_ = nullptr;
    bool Attention_ = false;  // the server asked for more or changed state
    bool Corked_ = false;
    MonoTime PlayingSince_{0};
    pa_operation* Asked_ = nullptr;  // the last cork or uncork, until the server answers
    MonoTime AskedAt_{0};            // when the oldest unanswered one was asked
    bool FirstPass_ = true;
    bool Sounding_ = false;            // the last pass wrote a sound ahead, not silence
    std::vector<std::int16_t> Fresh_;  // the samples of this pass, from the model's position
    // What the server holds for [SentFrom_, SentEnd_): these samples up to SentSoundEnd_, then
    // silence.
    std::vector<std::int16_t> Sent_;
    std::int64_t SentFrom_ = 0, SentSoundEnd_ = 0, SentEnd_ = 0;
    std::int64_t ServerWriteIndex_ = -1;  // where the server writes next; -1: at its read position
    const std::vector<std::int16_t> Zeros_;
};

}  // namespace

std::unique_ptr<Speaker> OpenPulseSpeaker(int rateHz, std::function<void()> noServer) {
    auto channel = std::make_shared<PulseChannel>(rateHz);
    return std::make_unique<ThreadedSpeaker>(
        channel, [channel]() mutable { PulseKeeper(std::move(channel)).Run(); },
        std::move(noServer));
}
