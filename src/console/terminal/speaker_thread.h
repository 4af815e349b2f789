#pragma once
// What every speaker driver shares: the thread it keeps its stream on, what that thread and the
// game thread share, the posting of tones, and the timing they have in common. The game thread
// only posts stamped tone changes; a driver's thread does every call into its sound library, so a
// slow, hung or lost server never holds the game.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/terminal/speaker.h"
#include "console/terminal/tone_model.h"

// Silence after which a driver rests its stream, so that the server's sink can suspend: long
// enough to stay open through a countdown (a tick every second) and between the sounds of one
// answer.
inline constexpr MonoTime QuietBeforeRest = std::chrono::seconds(2);
// While tones want a server and none answers, the next try comes this much later: a server that
// comes back is heard within this plus one open.
inline constexpr MonoTime RetryEvery = std::chrono::milliseconds(200);
// How long destroying a speaker waits for its thread, which a hung server may hold.
inline constexpr MonoTime StopWait = std::chrono::seconds(1);

// What the game thread and a driver's thread share. It lives as long as either needs it: the
// thread may outlive the speaker while a hung server holds it.
class SpeakerChannel {
  public:
    explicit SpeakerChannel(int rateHz) : Model(rateHz) {}
    virtual ~SpeakerChannel() = default;
    SpeakerChannel(const SpeakerChannel&) = delete;
    SpeakerChannel& operator=(const SpeakerChannel&) = delete;

    ToneModel Model;
    std::atomic<SoundState> State{SoundState::Opening};
    std::atomic<int> StreamsOpened{0};
    std::atomic<bool> Stop{false};  // set under Lock

    // Game thread, after each post: wakes the driver's thread as far as it needs. By default it
    // wakes a thread that rests until a tone.
    virtual void Posted();
    // Game thread, as the speaker stops: wakes the driver's thread wherever it sleeps (the
    // default: on the condition below).
    virtual void WakeToStop() {}
    // The audio driver that serves (for DriverName).
    virtual std::string Driver() const = 0;

    // Driver's thread. The tones of the time no stream played went unheard: a stream opened next
    // catches up only those made from now on.
    void SkipUnheard();
    // Sleeps until a tone wants a stream; false when the speaker stops instead.
    bool RestUntilTone();
    // Sleeps for timeout; true when the speaker stops meanwhile.
    bool WaitOrStop(MonoTime timeout);

    mutable std::mutex Lock;  // never held across a call into a sound library
    std::condition_variable Wake;

  private:
    friend class ThreadedSpeaker;
    bool Resting_ = false;      // under Lock: the thread waits for a tone
    bool ToneWaiting_ = false;  // under Lock: a tone came while it rested
    bool Finished_ = false;     // under Lock: the thread's body has returned
};

// A speaker whose driver runs on a thread of its own, started with every signal blocked: it and
// the threads the sound libraries start from it inherit the mask, so process signals reach the
// game's thread, where their handlers wake its waits. Tones go to the channel's model. Destroying
// it stops the thread and joins it, or leaves it to end with the process when a hung server
// holds it longer than StopWait. When the body ends finding no device, and the speaker has not been
// stopped, handOver (if any) is called on the thread: the next driver is tried.
class ThreadedSpeaker final : public Speaker {
  public:
    ThreadedSpeaker(std::shared_ptr<SpeakerChannel> channel, std::function<void()> body,
                    std::function<void()> handOver = {});
    ~ThreadedSpeaker() override;
    ThreadedSpeaker(const ThreadedSpeaker&) = delete;
    ThreadedSpeaker& operator=(const ThreadedSpeaker&) = delete;

    void Tone(MonoTime stamp, std::uint16_t hz) override;
    void Beep(MonoTime stamp) override;
    SoundState State() const override { return Channel_->State; }
    std::string DriverName() const override { return Channel_->Driver(); }
    int StreamsOpened() const override { return Channel_->StreamsOpened; }

  private:
    std::shared_ptr<SpeakerChannel> Channel_;
    std::thread Thread_;
};
