#pragma once
// The seam between the console layer and the machine: the real terminal (ncursesw, SDL2, system
// clock) or an in-memory device for tests. The console layer owns the text screen; a device only
// shows it, delivers key bytes, keeps time and sounds tones.

#include <chrono>
#include <cstdint>
#include <optional>

#include "console/mono_time.h"
#include "console/text_screen.h"

// The speaker's latency: it renders tone changes in buffers of 10 ms (what lets drivers that
// sleep whole milliseconds pace themselves) and sounds each change two buffers after its stamp,
// so a stamp up to that far in the past still sounds in its place.
inline constexpr MonoTime SpeakerBufferTime = std::chrono::milliseconds(10);
inline constexpr int SpeakerLatencyBuffers = 2;
inline constexpr MonoTime SpeakerLatency = SpeakerLatencyBuffers * SpeakerBufferTime;

// The local time of day, to the nanosecond.
struct WallReading {
    int Hour = 0, Minute = 0, Second = 0;
    std::int64_t Nanos = 0;  // 0 to 999,999,999 within the second
};

class ConsoleDevice {
  public:
    virtual ~ConsoleDevice() = default;

    // Shows the screen's dirty rows and its cursor position, then clears the dirty flags.
    virtual void Present(TextScreen& screen) = 0;

    virtual MonoTime Now() = 0;
    virtual WallReading WallClock() = 0;

    // Returns true as soon as a key byte is queued; otherwise sleeps (never spins) until one
    // arrives or the monotonic clock reaches deadline, and returns whether one is queued then.
    // A deadline at or before Now() only polls.
    virtual bool WaitForKey(MonoTime deadline) = 0;
    // The oldest queued key byte, left in or taken from the queue; only called after WaitForKey
    // returned true.
    virtual std::uint8_t PeekKey() = 0;
    virtual std::uint8_t TakeKey() = 0;

    // Sleeps until the monotonic clock reaches deadline; keys arriving meanwhile stay queued.
    virtual void SleepUntil(MonoTime deadline) = 0;

    // The speaker: hz 0 silences it. stamp is when the change is due (at or just before Now()).
    virtual void Tone(MonoTime stamp, std::uint16_t hz) = 0;
    // A short beep for byte 7 on the screen; it does not block.
    virtual void Beep(MonoTime stamp) = 0;

    // Cursor scan lines as on the PC: start 32 (bit 5) hides it.
    virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;
    virtual bool IsMonochrome() = 0;
};
