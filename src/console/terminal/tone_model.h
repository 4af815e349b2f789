#pragma once
// The speaker's tone model: stamped tone changes from the game thread, turned into a square wave
// by an audio callback. Each change is rendered at the sample its stamp maps to (the speaker's
// latency behind the callback's timeline), so 1 ms steps stay 1 ms apart whatever the buffer
// size. Fixed-size storage only: nothing is allocated once it exists.

#include <cstdint>
#include <mutex>

#include "console/device.h"

inline constexpr std::uint16_t BeepHz = 800;
inline constexpr int BeepMs = 100;
// Between beeps that follow one another (several bell bytes), so that each is heard on its own.
inline constexpr int BeepGapMs = 50;

class ToneModel {
  public:
    // rateHz: samples a second; bufferSamples: samples per callback (a SpeakerBufferTime).
    ToneModel(int rateHz, int bufferSamples);

    // Game thread. hz 0 silences the tone; a beep sounds over the tone and then gives it back; a
    // beep posted while another sounds follows it after a short gap.
    void PostTone(MonoTime stamp, std::uint16_t hz);
    void PostBeep(MonoTime stamp);

    // Audio thread: the next count signed 16-bit mono samples; now is the callback's time. Each
    // change lands SpeakerLatency behind its stamp on the callbacks' timeline.
    void Render(std::int16_t* samples, int count, MonoTime now);

    // For a driver that writes ahead of the server and rewrites what changes. FollowStart takes
    // the driver's word for when sample 0 of the stream is due; SettledEnd is where the samples
    // that no change can still reach end (every change to come is stamped StampSlack before now
    // or later); RenderNext renders the next samples for good; Preview renders the ones after
    // them as they sound if nothing changes, forgets them, and says whether all is silent after
    // them until a new change comes.
    void FollowStart(MonoTime sampleZeroDue);
    std::int64_t SettledEnd(MonoTime now);
    std::int64_t Rendered();
    void RenderNext(std::int16_t* samples, int count, MonoTime now);
    bool Preview(std::int16_t* samples, int count);
    static constexpr MonoTime StampSlack = SpeakerBufferTime / 2;

    // Before a new stream starts (none running): its first callback takes the clock afresh.
    // Changes that waited for it keep their spacing when they are at most CatchUp old: a sound
    // that starts while the stream opens plays late rather than cut.
    void StartStream();
    static constexpr MonoTime CatchUp = std::chrono::milliseconds(300);
    // No stream played the changes stamped before until (the server was away, and a try to
    // open failed then): they only set what sounds at that moment, and a beep among them is
    // dropped. A stream opened later catches up just the changes made since, so that a tick
    // long past is not played late.
    void SkipUntil(MonoTime until);

    // Whether a stream is worth keeping: a tone or beep sounds or waits, or the last change was
    // made less than quietFor before now.
    bool Wanted(MonoTime now, MonoTime quietFor);
    // When the audio callback last ran (MonoTime::min() before it first does on this stream).
    MonoTime LastRenderAt();

    static constexpr std::int16_t Amplitude = 6000;

  private:
    enum class Kind : std::uint8_t { Tone, Beep };
    struct Change {
        MonoTime Stamp;
        Kind What;
        std::uint16_t Hz;
    };
    static constexpr int QueueCapacity = 1024;

    void Post(const Change& change);
    void TakePosted();
    void FollowEstimate(MonoTime estimate);
    void RenderLocked(std::int16_t* samples, int count);
    std::int64_t PositionOf(MonoTime stamp) const;
    bool Idle() const;
    void Apply(const Change& change, std::int64_t at);
    void RenderRun(std::int16_t* samples, int count);

    const int RateHz_;
    const int BufferSamples_;
    const int RampSamples_;     // soft start and stop: the gain ramps over this many samples
    const int LatencySamples_;  // SpeakerLatency at the stream's rate

    // What the game thread has posted and the audio side not taken yet. Posting holds only
    // PostLock_, for a few stores: the game never waits while the audio side renders.
    std::mutex PostLock_;
    Change Posted_[QueueCapacity];
    int PostedHead_ = 0, PostedSize_ = 0;
    MonoTime LatestPostStamp_ = MonoTime::min();

    // The audio side's state, under Lock_; each of its calls first takes what was posted (Lock_,
    // then PostLock_).
    std::mutex Lock_;
    Change Queue_[QueueCapacity];
    int QueueHead_ = 0, QueueSize_ = 0;

    // Audio-thread state. Sample 0 of the stream is due at Anchor_ (on the game's clock).
    bool Anchored_ = false;
    MonoTime Anchor_{0};
    MonoTime EarliestAnchor_{0};  // the best estimate within the current resync window
    int WindowCallbacks_ = 0;
    std::int64_t Rendered_ = 0;  // samples handed out so far
    MonoTime LastRenderAt_ = MonoTime::min();
    MonoTime LastChangeAt_ = MonoTime::min();  // the latest stamp posted

    // What the wave is doing: all a preview must give back.
    struct Voice {
        std::uint16_t ToneHz = 0;
        bool Beeping = false;
        std::int64_t BeepEnd = 0;
        int BeepsWaiting = 0;         // beeps posted while one sounded, each after the one before
        std::int64_t NextBeepAt = 0;  // where the next waiting beep starts
        std::uint32_t Phase = 0;
        std::uint32_t PhaseStep = 0;  // of the last frequency sounded, for the fade after a stop
        int Gain = 0;                 // 0 to RampSamples_
    };
    Voice Voice_;
};
