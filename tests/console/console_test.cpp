#include "console/console.h"

#include <gtest/gtest.h>

#include "game/game_window.h"
#include "support/console_fixture.h"

namespace {

class ConsoleCallsTest : public ConsoleTest {};

TEST_F(ConsoleCallsTest, StartsBlankWithWholeScreenWindow) {
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(AttrAt(1, 1), 0x07);
    WriteText(std::string(85, 'a'));
    EXPECT_EQ(CursorColumn(), 6);
    EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ConsoleCallsTest, WriteLineEndingInLastColumnLeavesEmptyRow) {
    SetGameWindow();
    WriteLine(std::string(69, 'x'));
    EXPECT_EQ(CursorRow(), 14);
    EXPECT_EQ(CursorColumn(), 6);
}

TEST_F(ConsoleCallsTest, LongRunsOfShortWaitsDoNotDrift) {
    MonoTime start = Device.Now();
    for (int i = 0; i < 3000; ++i) {
        WaitMs(1);
        Device.Advance(30us);  // the work and wake-up lateness between waits
    }
    EXPECT_LT(Device.Now() - start, 3001ms);
    WaitMs(0);
    EXPECT_LT(Device.Now() - start, 3001ms);
}

TEST_F(ConsoleCallsTest, ToneAfterWaitIsStampedAtItsDeadline) {
    WaitMs(5);
    Device.Advance(100us);
    ToneOn(1000);
    ToneOn(18);  // 18 Hz or less is ignored
    ToneOff();
    ASSERT_EQ(Device.Tones().size(), 2u);
    EXPECT_EQ(Device.Tones()[0], (ToneEvent{5ms, 1000}));
    EXPECT_EQ(Device.Tones()[1], (ToneEvent{5ms, 0}));
}

TEST_F(ConsoleCallsTest, KeyWaitingDoesNotConsume) {
    Device.Type("k");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeystroke(), 'k');
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleCallsTest, PollingLoopSleepsUntilSecondChangesOrKey) {
    Device.Advance(300ms);
    int polls = 0;
    std::uint8_t second = TimeOfDay().Second;
    while (!KeyWaiting() && TimeOfDay().Second == second) {
        ++polls;
    }
    EXPECT_LE(polls, 3);  // the device slept instead of spinning
    EXPECT_EQ(TimeOfDay().Second, second + 1);
    EXPECT_LT(Device.Now(), 1001ms);

    Device.TypeAt(1500ms, "x");
    second = TimeOfDay().Second;
    while (!KeyWaiting() && TimeOfDay().Second == second) {
    }
    EXPECT_EQ(Device.Now(), 1500ms);  // woken by the key, not the second
}

TEST_F(ConsoleCallsTest, BreakKeyEndsRunOnlyWithCheckOn) {
    Device.Type("\x03\x03");
    SetBreakCheck(false);
    EXPECT_EQ(ReadKeystroke(), 3);
    SetBreakCheck(true);
    try {
        KeyWaiting();
        FAIL() << "the break key did not end the run";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.Status, 255);
    }
}

TEST_F(ConsoleCallsTest, TimeOfDayFollowsTheClock) {
    MemoryDevice late({23, 59, 59, 990'000'000});
    ConsoleStart(late);
    TimeOfDayValue t = TimeOfDay();
    EXPECT_EQ(t.Hour, 23);
    EXPECT_EQ(t.Hundredths, 99);
    WaitMs(20);
    t = TimeOfDay();
    EXPECT_EQ(t.Hour, 0);
    EXPECT_EQ(t.Minute, 0);
    EXPECT_EQ(t.Second, 0);
    EXPECT_EQ(t.Hundredths, 1);
}

TEST_F(ConsoleCallsTest, RandomBelowStaysInRange) {
    SeedFromClock();
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(1), 0);
    bool seen[7] = {};
    for (int i = 0; i < 500; ++i) {
        std::uint16_t n = RandomBelow(7);
        ASSERT_LT(n, 7);
        seen[n] = true;
    }
    for (bool s : seen) {
        EXPECT_TRUE(s);
    }
    EXPECT_LT(RandomBelow(65535), 65535);
}

TEST_F(ConsoleCallsTest, ToUpperOnlyLetters) {
    EXPECT_EQ(ToUpper('a'), 'A');
    EXPECT_EQ(ToUpper('z'), 'Z');
    EXPECT_EQ(ToUpper('Q'), 'Q');
    EXPECT_EQ(ToUpper('1'), '1');
    EXPECT_EQ(ToUpper('\x82'), '\x82');  // code page 437 letters stay
    EXPECT_EQ(ToUpper('{'), '{');
}

TEST_F(ConsoleCallsTest, BellBeepsThroughDevice) {
    WriteText("a\ab");
    EXPECT_EQ(Device.Beeps().size(), 1u);
    EXPECT_EQ(Row(1, 1, 3), "ab ");
    WriteText("\a\a\a");
    EXPECT_EQ(Device.Beeps().size(), 4u) << "each bell is a beep of its own";
}

}  // namespace

namespace {

class ScriptTest : public ConsoleTest {};

TEST_F(ScriptTest, KeysTypedWhenBlockedWaitForABlockingRead) {
    Device.TypeWhenBlocked("ab");
    Device.TypeWhenBlocked("c");
    EXPECT_FALSE(KeyWaiting());
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(ReadKeystroke(), 'a');
    EXPECT_TRUE(KeyWaiting());  // the rest of its group is typed ahead now
    EXPECT_EQ(ReadKeystroke(), 'b');
    EXPECT_FALSE(KeyWaiting());  // the next group waits again
    EXPECT_EQ(ReadKeystroke(), 'c');
    EXPECT_THROW(ReadKeystroke(), ScriptExhausted);
}

}  // namespace
