#include "console/console.h"

#include <random>

#include "console/control_bytes.h"

namespace {

using namespace std::chrono_literals;

// A tone change or a wait that follows a wait this closely counts from that wait's deadline, so
// long runs of short waits keep their cadence instead of adding up the wake-up lateness, even
// when a busy machine wakes the game a few milliseconds late. Half the speaker's latency, so a
// stamp carried this far back still sounds in its place, with room for the audio clock's jitter.
constexpr MonoTime DeadlineCarry = SpeakerLatency / 2;
static_assert(DeadlineCarry < SpeakerLatency);
// How long past the change of second an idle poll sleeps, so the next reading surely shows it.
constexpr MonoTime SecondMargin = 200us;

struct ConsoleState {
    ConsoleDevice* Device = nullptr;
    TextScreen Screen;
    bool BreakCheck = true;
    // Set by a KeyWaiting that found nothing; cleared by every call but a clock reading. A second
    // empty KeyWaiting in a row means the caller is polling, and the device may sleep.
    bool Polling = false;
    MonoTime LastDeadline{-1};
    std::mt19937 Random;
};

// One console per process, as the machine has one screen and one keyboard: the game's procedures
// call it without a handle. ConsoleStart resets it.
ConsoleState State;

ConsoleDevice& Device() {
    return *State.Device;
}

// Every bell byte is a beep of its own; the speaker sounds them one after another.
void Show() {
    if (State.Screen.PendingBeeps > 0) {
        MonoTime now = Device().Now();
        for (; State.Screen.PendingBeeps > 0; --State.Screen.PendingBeeps) {
            Device().Beep(now);
        }
    }
    Device().Present(State.Screen);
}

void Act() {
    State.Polling = false;
}

// When a change happens right after a wait, it is due at that wait's deadline.
MonoTime Stamp() {
    MonoTime now = Device().Now();
    if (State.LastDeadline.count() >= 0 && now - State.LastDeadline < DeadlineCarry) {
        return State.LastDeadline;
    }
    return now;
}

MonoTime NextSecondChange() {
    WallReading wall = Device().WallClock();
    return Device().Now() + MonoTime(1'000'000'000 - wall.Nanos) + SecondMargin;
}

// With the check on, the break key ends the run wherever it is seen.
void TakeBreak() {
    if (State.BreakCheck && Device().PeekKey() == KeyBreak) {
        Device().TakeKey();
        throw ProgramExit{255};
    }
}

}  // namespace

void ConsoleStart(ConsoleDevice& device) {
    State = ConsoleState{};
    State.Device = &device;
    ScreenReset(State.Screen);
    ResetLineBuffer();
    Show();
}

const TextScreen& ConsoleScreen() {
    return State.Screen;
}

void SetWindow(int left, int top, int right, int bottom) {
    Act();
    ScreenSetWindow(State.Screen, left, top, right, bottom);
    Show();
}

void SetForeground(int colour) {
    Act();
    ScreenSetForeground(State.Screen, colour);
}

void SetBackground(int colour) {
    Act();
    ScreenSetBackground(State.Screen, colour);
}

void ClearWindow() {
    Act();
    ScreenClearWindow(State.Screen);
    Show();
}

void ClearToLineEnd() {
    Act();
    ScreenClearToLineEnd(State.Screen);
    Show();
}

void MoveTo(int column, int row) {
    Act();
    ScreenMoveTo(State.Screen, column, row);
    Show();
}

void WriteText(std::string_view text) {
    Act();
    ScreenWrite(State.Screen, text);
    Show();
}

void WriteLine(std::string_view text) {
    Act();
    ScreenWrite(State.Screen, text);
    ScreenWrite(State.Screen, "\r\n");
    Show();
}

bool KeyWaiting() {
    bool polling = State.Polling;
    State.Polling = false;
    MonoTime deadline = polling ? NextSecondChange() : MonoTime::min();
    if (Device().WaitForKey(deadline)) {
        TakeBreak();
        return true;
    }
    State.Polling = true;
    return false;
}

std::uint8_t ReadKeystroke() {
    Act();
    for (;;) {
        if (Device().WaitForKey(MonoTime::max())) {
            TakeBreak();
            return Device().TakeKey();
        }
    }
}

void ToneOn(int hz) {
    Act();
    if (hz <= 18) {
        return;
    }
    Device().Tone(Stamp(), static_cast<std::uint16_t>(hz > 0xFFFF ? 0xFFFF : hz));
}

void ToneOff() {
    Act();
    Device().Tone(Stamp(), 0);
}

void WaitMs(std::uint16_t ms) {
    Act();
    if (ms == 0) {
        return;
    }
    MonoTime base = Stamp();
    MonoTime deadline = base + std::chrono::milliseconds(ms);
    Device().SleepUntil(deadline);
    State.LastDeadline = deadline;
}

TimeOfDayValue TimeOfDay() {
    WallReading wall = Device().WallClock();
    return TimeOfDayValue{
        static_cast<std::uint8_t>(wall.Hour), static_cast<std::uint8_t>(wall.Minute),
        static_cast<std::uint8_t>(wall.Second), static_cast<std::uint8_t>(wall.Nanos / 10'000'000)};
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
    Act();
    Device().SetCursorShape(start, end);
}

bool IsMonochrome() {
    return Device().IsMonochrome();
}

void SeedFromClock() {
    WallReading wall = Device().WallClock();
    std::seed_seq seed{wall.Hour, wall.Minute, wall.Second, static_cast<int>(wall.Nanos),
                       static_cast<int>(Device().Now().count() & 0x7FFFFFFF)};
    State.Random.seed(seed);
}

std::uint16_t RandomBelow(std::uint16_t n) {
    if (n == 0) {
        return 0;
    }
    std::uniform_int_distribution<int> draw(0, n - 1);
    return static_cast<std::uint16_t>(draw(State.Random));
}

char ToUpper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

void SetBreakCheck(bool on) {
    Act();
    State.BreakCheck = on;
}
