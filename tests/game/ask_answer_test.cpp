#include "game/ask_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_window.h"
#include "support/console_fixture.h"

namespace {

using namespace std::string_literals;

// The game window; the countdown sits on its row 11 (screen row 22) from column 18 (screen 23),
// the prompt ends at its column 47 of row 10 (screen 52, row 21).
constexpr int CountRow = 22;
constexpr int PromptRow = 21;
constexpr int BehindPromptColumn = 53;

struct ScriptedKey {
    MonoTime DueAt;
    std::string Bytes;
};

struct CountdownCase {
    const char* Name;
    std::vector<ScriptedKey> Keys;
    char Result;
    char Echo;        // the character behind the prompt; ' ' when nothing was echoed
    int Ticks;        // ticks sounded, so the count shows 10 - Ticks + 1
    MonoTime EndsAt;  // when AskAnswer returns, from the start of the second
};

std::string CountText(int ticks) {
    return ticks == 0 ? ""
                      : std::string(22, ' ') + "Seconds remaining " + std::to_string(11 - ticks);
}

// The game window active and the cursor behind the prompt, 0.3 s into a second: the first tick
// comes 0.7 s after the prompt.
void StartAtPrompt(MemoryDevice& device) {
    ConsoleStart(device);
    device.Advance(300ms);
    SetGameWindow();
    MoveTo(48, 10);
}

class AskAnswerTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        StartAtPrompt(Device);
    }
};

TEST_F(AskAnswerTest, CountdownScreensTicksAndResults) {
    const MonoTime lastTickEnd = 11s + 50ms;
    const std::vector<CountdownCase> cases = {
        {"no key", {}, '0', ' ', 11, lastTickEnd},
        {"typed ahead", {{0ms, "3"}}, '3', '3', 0, 300ms},
        {"q mid count", {{2500ms, "q"}}, 'Q', 'Q', 2, 2500ms},
        {"rejected 5 costs no time", {{2500ms, "5"}}, '0', ' ', 11, lastTickEnd},
        {"rejected x, then 2", {{2500ms, "x"}, {4500ms, "2"}}, '2', '2', 4, 4500ms},
        {"the key 0", {{3500ms, "0"}}, '0', ' ', 3, 3500ms},
        {"key during a tick waits for its end", {{1020ms, "1"}}, '1', '1', 1, 1000ms + 50ms},
        {"F1: its zero and its scan code are both rejected",
         {{1500ms, "\0;"s}},
         '0',
         ' ',
         11,
         lastTickEnd},
        {"PgDn: its scan code is judged as Q", {{1500ms, "\0Q"s}}, 'Q', 'Q', 1, 1500ms},
        {"Alt-N: its scan code is judged as 1", {{1500ms, "\0001"s}}, '1', '1', 1, 1500ms},
        {"key after the last tick still counts", {{11040ms, "4"}}, '4', '4', 11, lastTickEnd},
    };
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryDevice device;
        StartAtPrompt(device);
        MonoTime start = device.Now();
        for (const ScriptedKey& key : c.Keys) {
            device.TypeAt(start + key.DueAt - 300ms, key.Bytes);
        }
        char result = 'x';
        AskAnswer(result, "1234Q");

        EXPECT_EQ(result, c.Result);
        // A tick starts just after the second changes; the end follows within a millisecond.
        MonoTime endsAt = device.Now() - start + 300ms;
        EXPECT_GE(endsAt, c.EndsAt);
        EXPECT_LT(endsAt, c.EndsAt + 1ms);
        EXPECT_EQ(Trimmed(CountRow), CountText(c.Ticks));
        EXPECT_EQ(Row(PromptRow, BehindPromptColumn, BehindPromptColumn), std::string(1, c.Echo));
        if (c.Echo == ' ') {
            EXPECT_EQ(CursorColumn(), BehindPromptColumn);
            EXPECT_EQ(CursorRow(), PromptRow);
        } else {  // the echo ends its line: the cursor goes to the window's left edge below
            EXPECT_EQ(CursorColumn(), 6);
            EXPECT_EQ(CursorRow(), PromptRow + 1);
        }

        // Each tick: 500 Hz for 50 ms, just after a change of the wall-clock second.
        const std::vector<ToneEvent>& tones = device.Tones();
        ASSERT_EQ(tones.size(), static_cast<std::size_t>(2 * c.Ticks));
        for (int tick = 0; tick < c.Ticks; ++tick) {
            SCOPED_TRACE("tick " + std::to_string(tick + 1));
            const ToneEvent& on = tones[2 * tick];
            const ToneEvent& off = tones[2 * tick + 1];
            MonoTime secondChange = start - 300ms + std::chrono::seconds(tick + 1);
            EXPECT_EQ(on.Hz, 500);
            EXPECT_GE(on.At, secondChange);
            EXPECT_LT(on.At, secondChange + 1ms);
            EXPECT_EQ(off, (ToneEvent{on.At + 50ms, 0}));
        }
        EXPECT_EQ(device.KeysLeft(), 0u);
    }
}

TEST_F(AskAnswerTest, CountShownWhileTheTickSounds) {
    // What the player sees at each tick: the new count, nothing left over from "10".
    std::vector<std::string> seen;
    Device.OnTone = [&seen](const ToneEvent& tone) {
        if (tone.Hz != 0) {
            seen.push_back(Trimmed(CountRow).substr(22));
            EXPECT_EQ(CursorColumn(), BehindPromptColumn);
            EXPECT_EQ(CursorRow(), PromptRow);
        }
    };
    char result = 'x';
    AskAnswer(result, "1234Q");
    std::vector<std::string> expected;
    for (int left = 10; left >= 0; --left) {
        expected.push_back("Seconds remaining " + std::to_string(left));
    }
    EXPECT_EQ(seen, expected);
}

// Counts the device's key polls: the countdown must sleep in them, not spin.
class PollCountingDevice : public MemoryDevice {
  public:
    bool WaitForKey(MonoTime deadline) override {
        ++Polls;
        return MemoryDevice::WaitForKey(deadline);
    }
    int Polls = 0;
};

TEST(AskAnswerPolling, FullCountdownWakesAFewTimesASecond) {
    PollCountingDevice device;
    StartAtPrompt(device);
    char result = 'x';
    AskAnswer(result, "1234Q");
    EXPECT_EQ(result, '0');
    EXPECT_LE(device.Polls, 40);
    EXPECT_LE(device.Presents(), 60);
}

TEST(SecondsOfDayTest, CountsFromMidnight) {
    const struct {
        WallReading Start;
        std::int32_t Seconds;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{12, 0, 0, 500'000'000}, 43'200},
        {{23, 59, 59, 990'000'000}, 86'399},
        {{1, 2, 3, 0}, 3'723},
    };
    for (const auto& c : cases) {
        MemoryDevice device(c.Start);
        ConsoleStart(device);
        EXPECT_EQ(SecondsOfDay(), c.Seconds)
            << c.Start.Hour << ":" << c.Start.Minute << ":" << c.Start.Second;
    }
}

}  // namespace
