#include "console/testing/memory_device.h"

#include <algorithm>

MemoryDevice::MemoryDevice(WallReading start) : Start_(start) {}

void MemoryDevice::TypeAt(MonoTime dueAt, std::string_view bytes) {
    // Keys come in the order typed: a key never becomes due before the one typed ahead of it.
    MonoTime due = Keys_.empty() ? dueAt : std::max(dueAt, Keys_.back().DueAt);
    for (char c : bytes) {
        Keys_.push_back({due, static_cast<std::uint8_t>(c), false, false});
    }
}

void MemoryDevice::TypeWhenBlocked(std::string_view bytes) {
    MonoTime due = Keys_.empty() ? MonoTime::zero() : Keys_.back().DueAt;
    bool first = true;
    for (char c : bytes) {
        Keys_.push_back({due, static_cast<std::uint8_t>(c), true, first});
        first = false;
    }
}

void MemoryDevice::Present(TextScreen& screen) {
    screen.DirtyRows.fill(false);
    ++Presents_;
}

WallReading MemoryDevice::WallClock() {
    using namespace std::chrono;
    std::int64_t startNanos =
        ((Start_.Hour * 60LL + Start_.Minute) * 60LL + Start_.Second) * 1'000'000'000LL +
        Start_.Nanos;
    std::int64_t nanos = (startNanos + Now_.count()) % (86'400LL * 1'000'000'000LL);
    std::int64_t seconds = nanos / 1'000'000'000LL;
    return WallReading{static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                       static_cast<int>(seconds % 60), nanos % 1'000'000'000LL};
}

bool MemoryDevice::WaitForKey(MonoTime deadline) {
    bool blocked = deadline == MonoTime::max();
    if (!Keys_.empty() && Keys_.front().WhenBlocked) {
        // This group of keys waits for the game to block on a key read; then it is typed.
        if (blocked) {
            for (auto key = Keys_.begin(); key != Keys_.end() && key->WhenBlocked; ++key) {
                if (key != Keys_.begin() && key->GroupStart) {
                    break;
                }
                key->WhenBlocked = false;
                key->DueAt = std::max(key->DueAt, Now_);
            }
            return true;
        }
        Now_ = std::max(Now_, deadline);
        return false;
    }
    if (!Keys_.empty() && Keys_.front().DueAt <= std::max(Now_, deadline)) {
        Now_ = std::max(Now_, Keys_.front().DueAt);
        return true;
    }
    if (deadline == MonoTime::max()) {
        throw ScriptExhausted{};
    }
    Now_ = std::max(Now_, deadline);
    return false;
}

std::uint8_t MemoryDevice::PeekKey() {
    return Keys_.front().Byte;
}

std::uint8_t MemoryDevice::TakeKey() {
    std::uint8_t byte = Keys_.front().Byte;
    Keys_.pop_front();
    if (OnKeyTaken) {
        OnKeyTaken(byte);
    }
    return byte;
}

void MemoryDevice::SleepUntil(MonoTime deadline) {
    Now_ = std::max(Now_, deadline);
}

void MemoryDevice::Tone(MonoTime stamp, std::uint16_t hz) {
    Tones_.push_back({stamp, hz});
    if (OnTone) {
        OnTone(Tones_.back());
    }
}

void MemoryDevice::Beep(MonoTime stamp) {
    Beeps_.push_back(stamp);
}

void MemoryDevice::SetCursorShape(std::uint8_t start, std::uint8_t end) {
    CursorStart_ = start;
    CursorEnd_ = end;
}
