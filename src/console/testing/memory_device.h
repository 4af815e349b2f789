#pragma once
// A console device in memory for tests: the screen stays in the console's buffer, keys come from
// a script (each due at a virtual time), the clock is virtual and moves only when the game waits
// or polls, and every tone is logged with its virtual time. A whole game runs in milliseconds.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "console/device.h"

// Thrown when the game waits for a key that the script does not hold: a test would hang otherwise.
struct ScriptExhausted {};

struct ToneEvent {
    MonoTime At;
    std::uint16_t Hz;  // 0: silence
    friend bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

class MemoryDevice : public ConsoleDevice {
  public:
    // The wall clock starts at this time of day (12:00:00.000 unless set).
    explicit MemoryDevice(WallReading start = {12, 0, 0, 0});

    // Script keys: each byte becomes due at dueAt (virtual time); typed ahead when dueAt <= Now().
    void TypeAt(MonoTime dueAt, std::string_view bytes);
    void Type(std::string_view bytes) { TypeAt(MonoTime::zero(), bytes); }
    // Keys that arrive only once the game blocks waiting for a key (ReadKeystroke with nothing
    // queued), never to a KeyWaiting poll: the player answering a prompt, whenever it comes.
    void TypeWhenBlocked(std::string_view bytes);
    std::size_t KeysLeft() const { return Keys_.size(); }

    void SetMonochrome(bool monochrome) { Monochrome_ = monochrome; }
    // Advances the virtual clock, as time passing outside any wait.
    void Advance(MonoTime by) { Now_ += by; }

    // Called with each key byte as the game takes it, before the game sees it: a test can look at
    // the screen as the player saw it when pressing that key.
    std::function<void(std::uint8_t key)> OnKeyTaken;
    // Called with each tone change as it is logged.
    std::function<void(const ToneEvent& tone)> OnTone;

    const std::vector<ToneEvent>& Tones() const { return Tones_; }
    const std::vector<MonoTime>& Beeps() const { return Beeps_; }
    std::uint8_t CursorStart() const { return CursorStart_; }
    std::uint8_t CursorEnd() const { return CursorEnd_; }
    int Presents() const { return Presents_; }

    void Present(TextScreen& screen) override;
    MonoTime Now() override { return Now_; }
    WallReading WallClock() override;
    bool WaitForKey(MonoTime deadline) override;
    std::uint8_t PeekKey() override;
    std::uint8_t TakeKey() override;
    void SleepUntil(MonoTime deadline) override;
    void Tone(MonoTime stamp, std::uint16_t hz) override;
    void Beep(MonoTime stamp) override;
    void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
    bool IsMonochrome() override { return Monochrome_; }

  private:
    struct ScriptedKey {
        MonoTime DueAt;
        std::uint8_t Byte;
        bool WhenBlocked;
        bool GroupStart;  // the first key of one TypeWhenBlocked call
    };
    WallReading Start_;
    MonoTime Now_{0};
    std::deque<ScriptedKey> Keys_;
    std::vector<ToneEvent> Tones_;
    std::vector<MonoTime> Beeps_;
    std::uint8_t CursorStart_ = 6, CursorEnd_ = 7;
    bool Monochrome_ = false;
    int Presents_ = 0;
};
