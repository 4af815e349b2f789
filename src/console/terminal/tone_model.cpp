#include "console/terminal/tone_model.h"

#include <algorithm>

namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;
// Callbacks over which the stream's start time is re-estimated (about half a second).
constexpr int ResyncCallbacks = 50;

}  // namespace

ToneModel::ToneModel(int rateHz, int bufferSamples)
    : RateHz_(rateHz),
      BufferSamples_(bufferSamples),
      RampSamples_(std::max(1, rateHz / 1000)),
      LatencySamples_(static_cast<int>(SpeakerLatency.count() * rateHz / NanosPerSecond)) {}

void ToneModel::PostTone(MonoTime stamp, std::uint16_t hz) {
    Post({stamp, Kind::Tone, hz});
}

void ToneModel::PostBeep(MonoTime stamp) {
    Post({stamp, Kind::Beep, BeepHz});
}

void ToneModel::StartStream() {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    Anchored_ = false;
    WindowCallbacks_ = 0;
    Rendered_ = 0;
    LastRenderAt_ = MonoTime::min();
    // A tone still on sounds again on the new stream, faded in; a beep's end belonged to the old
    // stream's samples.
    Voice_.Beeping = false;
    Voice_.BeepsWaiting = 0;
    Voice_.Gain = 0;
}

void ToneModel::SkipUntil(MonoTime until) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    while (QueueSize_ > 0 && Queue_[QueueHead_].Stamp < until) {
        const Change& change = Queue_[QueueHead_];
        if (change.What == Kind::Tone) {
            Voice_.ToneHz = change.Hz;
        }
        QueueHead_ = (QueueHead_ + 1) % QueueCapacity;
        --QueueSize_;
    }
}

bool ToneModel::Wanted(MonoTime now, MonoTime quietFor) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    return !Idle() || (LastChangeAt_ != MonoTime::min() && now - LastChangeAt_ < quietFor);
}

MonoTime ToneModel::LastRenderAt() {
    std::lock_guard<std::mutex> guard(Lock_);
    return LastRenderAt_;
}

namespace {

// Appends to a ring of changes; a full ring keeps the latest state rather than the oldest steps.
template <typename Change, int Capacity>
void Append(Change (&ring)[Capacity], int head, int& size, const Change& change) {
    if (size == Capacity) {
        ring[(head + size - 1) % Capacity] = change;
        return;
    }
    ring[(head + size) % Capacity] = change;
    ++size;
}

}  // namespace

void ToneModel::Post(const Change& change) {
    std::lock_guard<std::mutex> guard(PostLock_);
    LatestPostStamp_ = std::max(LatestPostStamp_, change.Stamp);
    Append(Posted_, PostedHead_, PostedSize_, change);
}

// Lock_ held: the posted changes join the queue the audio side renders from.
void ToneModel::TakePosted() {
    std::lock_guard<std::mutex> guard(PostLock_);
    LastChangeAt_ = LatestPostStamp_;
    for (; PostedSize_ > 0; --PostedSize_) {
        Append(Queue_, QueueHead_, QueueSize_, Posted_[PostedHead_]);
        PostedHead_ = (PostedHead_ + 1) % QueueCapacity;
    }
}

// The time sample 0 was due: a late callback makes it look later, never earlier, so the
// earliest estimate of a window is the best. It is taken over only while the speaker is idle, so
// that a sound's steps all map with one anchor.
void ToneModel::FollowEstimate(MonoTime estimate) {
    if (!Anchored_) {
        Anchored_ = true;
        Anchor_ = EarliestAnchor_ = estimate;
        // Changes posted before the stream ran: the oldest is heard at once, the rest after it
        // in their own time. The next resync, while idle, takes the true start back.
        if (QueueSize_ > 0 && Voice_.ToneHz == 0) {
            MonoTime oldestHeardNow = Queue_[QueueHead_].Stamp + SpeakerLatency;
            Anchor_ = std::clamp(oldestHeardNow, estimate - CatchUp, estimate);
        }
        return;
    }
    EarliestAnchor_ = WindowCallbacks_ == 0 ? estimate : std::min(EarliestAnchor_, estimate);
    if (++WindowCallbacks_ == ResyncCallbacks) {
        WindowCallbacks_ = 0;
        if (Idle()) {
            Anchor_ = EarliestAnchor_;
        }
    }
}

// Whole-second and sub-second parts are scaled apart, so no product leaves 64 bits. A position
// already rendered means "at once".
std::int64_t ToneModel::PositionOf(MonoTime stamp) const {
    std::int64_t sinceAnchor = (stamp - Anchor_).count();
    return sinceAnchor / NanosPerSecond * RateHz_ +
           sinceAnchor % NanosPerSecond * RateHz_ / NanosPerSecond + LatencySamples_;
}

bool ToneModel::Idle() const {
    return QueueSize_ == 0 && Voice_.ToneHz == 0 && !Voice_.Beeping && Voice_.BeepsWaiting == 0 &&
           Voice_.Gain == 0;
}

void ToneModel::Apply(const Change& change, std::int64_t at) {
    if (change.What == Kind::Tone) {
        Voice_.ToneHz = change.Hz;
    } else if (Voice_.Beeping || Voice_.BeepsWaiting > 0) {
        if (Voice_.BeepsWaiting++ == 0) {
            Voice_.NextBeepAt =
                Voice_.BeepEnd + static_cast<std::int64_t>(RateHz_) * BeepGapMs / 1000;
        }
    } else {
        Voice_.Beeping = true;
        Voice_.BeepEnd = at + static_cast<std::int64_t>(RateHz_) * BeepMs / 1000;
    }
}

void ToneModel::Render(std::int16_t* samples, int count, MonoTime now) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    std::int64_t renderedNanos =
        Rendered_ / RateHz_ * NanosPerSecond + Rendered_ % RateHz_ * NanosPerSecond / RateHz_;
    FollowEstimate(now - MonoTime(renderedNanos));
    RenderLocked(samples, count);
    LastRenderAt_ = now;
}

void ToneModel::FollowStart(MonoTime sampleZeroDue) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    FollowEstimate(sampleZeroDue);
}

std::int64_t ToneModel::SettledEnd(MonoTime now) {
    std::lock_guard<std::mutex> guard(Lock_);
    return Anchored_ ? std::max(Rendered_, PositionOf(now - StampSlack)) : Rendered_;
}

std::int64_t ToneModel::Rendered() {
    std::lock_guard<std::mutex> guard(Lock_);
    return Rendered_;
}

void ToneModel::RenderNext(std::int16_t* samples, int count, MonoTime now) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    RenderLocked(samples, count);
    LastRenderAt_ = now;
}

bool ToneModel::Preview(std::int16_t* samples, int count) {
    std::lock_guard<std::mutex> guard(Lock_);
    TakePosted();
    const Voice voice = Voice_;
    const std::int64_t rendered = Rendered_;
    const int queueHead = QueueHead_;
    const int queueSize = QueueSize_;
    RenderLocked(samples, count);
    const bool silentAfter = Idle();
    // The queue's entries stay where they were: only TakePosted writes them, under the lock.
    Voice_ = voice;
    Rendered_ = rendered;
    QueueHead_ = queueHead;
    QueueSize_ = queueSize;
    return silentAfter;
}

void ToneModel::RenderLocked(std::int16_t* samples, int count) {
    const std::int64_t end = Rendered_ + count;
    std::int64_t here = Rendered_;
    while (here < end) {
        // Changes due by now (a late one at once), in the order they were made.
        std::int64_t nextChange = end;
        while (QueueSize_ > 0) {
            std::int64_t at = PositionOf(Queue_[QueueHead_].Stamp);
            if (at > here) {
                nextChange = std::min(at, end);
                break;
            }
            Apply(Queue_[QueueHead_], here);
            QueueHead_ = (QueueHead_ + 1) % QueueCapacity;
            --QueueSize_;
        }
        if (Voice_.Beeping && Voice_.BeepEnd <= here) {
            Voice_.Beeping = false;
        }
        if (!Voice_.Beeping && Voice_.BeepsWaiting > 0 && Voice_.NextBeepAt <= here) {
            --Voice_.BeepsWaiting;
            Voice_.Beeping = true;
            Voice_.BeepEnd = here + static_cast<std::int64_t>(RateHz_) * BeepMs / 1000;
            Voice_.NextBeepAt =
                Voice_.BeepEnd + static_cast<std::int64_t>(RateHz_) * BeepGapMs / 1000;
        }
        std::int64_t runEnd = Voice_.Beeping            ? std::min(nextChange, Voice_.BeepEnd)
                              : Voice_.BeepsWaiting > 0 ? std::min(nextChange, Voice_.NextBeepAt)
                                                        : nextChange;
        RenderRun(samples + (here - Rendered_), static_cast<int>(runEnd - here));
        here = runEnd;
    }
    Rendered_ = end;
}

// One stretch of constant pitch. The phase runs on across pitch changes; a tone starting from
// silence begins a fresh cycle; a stop fades out on the last pitch.
void ToneModel::RenderRun(std::int16_t* samples, int count) {
    std::uint16_t hz = Voice_.Beeping ? BeepHz : Voice_.ToneHz;
    if (hz == 0 && Voice_.Gain == 0) {
        std::fill(samples, samples + count, std::int16_t{0});  // silence: the phase starts afresh
        return;
    }
    if (hz != 0) {
        Voice_.PhaseStep = static_cast<std::uint32_t>((static_cast<std::uint64_t>(hz) << 32) /
                                                      static_cast<std::uint64_t>(RateHz_));
    }
    for (int i = 0; i < count; ++i) {
        if (hz != 0) {
            if (Voice_.Gain == 0) {
                Voice_.Phase = 0;
            }
            Voice_.Gain = std::min(Voice_.Gain + 1, RampSamples_);
        } else if (Voice_.Gain > 0) {
            --Voice_.Gain;
        }
        int level = Voice_.Phase < 0x80000000u ? Amplitude : -Amplitude;
        samples[i] = static_cast<std::int16_t>(level * Voice_.Gain / RampSamples_);
        Voice_.Phase += Voice_.PhaseStep;
    }
}
