#include "console/terminal/speaker_thread.h"

#include <pthread.h>
#include <signal.h>

void SpeakerChannel::Posted() {
    std::lock_guard<std::mutex> guard(Lock);
    if (Resting_ && !ToneWaiting_) {
        ToneWaiting_ = true;
        Wake.notify_all();
    }
}

void SpeakerChannel::SkipUnheard() {
    Model.SkipUntil(MonotonicNow() - ToneModel::StampSlack);
}

bool SpeakerChannel::RestUntilTone() {
    std::unique_lock<std::mutex> lock(Lock);
    Resting_ = true;
    // Tones that came before it rested have woken nobody.
    ToneWaiting_ = Model.Wanted(MonotonicNow(), QuietBeforeRest);
    Wake.wait(lock, [this] { return Stop || ToneWaiting_; });
    Resting_ = false;
    ToneWaiting_ = false;
    return !Stop;
}

bool SpeakerChannel::WaitOrStop(MonoTime timeout) {
    std::unique_lock<std::mutex> lock(Lock);
    return Wake.wait_for(lock, timeout, [this] { return Stop.load(); });
}

ThreadedSpeaker::ThreadedSpeaker(std::shared_ptr<SpeakerChannel> channel,
                                 std::function<void()> body, std::function<void()> handOver)
    : Channel_(std::move(channel)) {
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    Thread_ =
        std::thread([channel = Channel_, body = std::move(body), handOver = std::move(handOver)] {
            body();
            if (channel->State == SoundState::NoDevice && handOver && !channel->Stop) {
                handOver();
            }
            std::lock_guard<std::mutex> guard(channel->Lock);
            channel->Finished_ = true;
            channel->Wake.notify_all();
        });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

ThreadedSpeaker::~ThreadedSpeaker() {
    std::unique_lock<std::mutex> lock(Channel_->Lock);
    Channel_->Stop = true;
    Channel_->Wake.notify_all();
    lock.unlock();
    Channel_->WakeToStop();
    lock.lock();
    bool finished = Channel_->Wake.wait_for(lock, StopWait, [this] { return Channel_->Finished_; });
    lock.unlock();
    if (finished) {
        Thread_.join();
    } else {
        Thread_.detach();  // held by a hung server; it ends with the process
    }
}

void ThreadedSpeaker::Tone(MonoTime stamp, std::uint16_t hz) {
    if (Channel_->State != SoundState::NoDevice) {
        Channel_->Model.PostTone(stamp, hz);
        Channel_->Posted();
    }
}

void ThreadedSpeaker::Beep(MonoTime stamp) {
    if (Channel_->State != SoundState::NoDevice) {
        Channel_->Model.PostBeep(stamp);
        Channel_->Posted();
    }
}
