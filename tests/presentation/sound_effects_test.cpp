#include "presentation/sound_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/console_fixture.h"

// Tone changes read as "hz@ms" in failure messages.
static void PrintTo(const ToneEvent& tone, std::ostream* out) {
    *out << tone.Hz << "Hz@" << std::chrono::duration<double, std::milli>(tone.At).count() << "ms";
}

namespace {

// What the speaker does from a moment on: each pitch (0: silent) and how long it holds until the
// next change (the last one until the effect returns), in order.
struct Held {
    std::uint16_t Hz;
    MonoTime For;
    friend bool operator==(const Held&, const Held&) = default;
};

void PrintTo(const Held& held, std::ostream* out) {
    *out << held.Hz << " Hz for " << std::chrono::duration<double, std::milli>(held.For).count()
         << " ms";
}

// A row of an effect's table: every frequency from Hz to ToHz, one hertz apart, each held Ms
// milliseconds; a single pitch where the two are the same.
struct Stretch {
    int Hz, ToHz, Ms;
};

std::vector<Held> Expanded(const std::vector<Stretch>& table) {
    std::vector<Held> held;
    for (const Stretch& row : table) {
        const int step = row.ToHz >= row.Hz ? 1 : -1;
        for (int hz = row.Hz;; hz += step) {
            held.push_back({static_cast<std::uint16_t>(hz), std::chrono::milliseconds(row.Ms)});
            if (hz == row.ToHz) {
                break;
            }
        }
    }
    return held;
}

std::vector<Stretch> Repeated(const std::vector<Stretch>& rows, int times) {
    std::vector<Stretch> table;
    for (int i = 0; i < times; ++i) {
        table.insert(table.end(), rows.begin(), rows.end());
    }
    return table;
}

class SoundEffectsTest : public ConsoleTest {
  protected:
    // The speaker from time 0 to now, silent before its first change.
    std::vector<Held> HeldSoFar() {
        std::vector<Held> held;
        MonoTime since = 0ms;
        std::uint16_t hz = 0;
        for (const ToneEvent& tone : Device.Tones()) {
            if (tone.At != 0ms || &tone != &Device.Tones().front()) {
                held.push_back({hz, tone.At - since});
            }
            since = tone.At;
            hz = tone.Hz;
        }
        held.push_back({hz, Device.Now() - since});
        return held;
    }

    // The speaker against an effect's table: the first place they part, if they do.
    void ExpectHeld(const std::vector<Stretch>& table) {
        const std::vector<Held> expected = Expanded(table);
        const std::vector<Held> held = HeldSoFar();
        for (std::size_t i = 0; i < std::max(expected.size(), held.size()); ++i) {
            if (i >= expected.size() || i >= held.size() || !(held[i] == expected[i])) {
                ADD_FAILURE() << "change " << i << " of " << expected.size() << ": expected "
                              << (i < expected.size() ? ::testing::PrintToString(expected[i])
                                                      : "none")
                              << ", heard "
                              << (i < held.size() ? ::testing::PrintToString(held[i]) : "none")
                              << " (" << held.size() << " changes heard)";
                return;
            }
        }
    }
};

TEST_F(SoundEffectsTest, PlayNoteFrequencies) {
    const struct {
        std::int16_t Octave, Note;
        std::uint16_t Hz;
    } cases[] = {
        {4, 1, 522},  {0, 1, 33},    {2, 1, 131},  // 130.5 goes up
        {4, 8, 782},  {4, 3, 586},   {1, 1, 65},   // 65.25 goes down
        {-3, 1, 33},  {0, -5, 33},   {0, 12, 62},  // no octave, no step below 1
        {3, 10, 439}, {5, 12, 1971},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("octave " + std::to_string(c.Octave) + ", note " + std::to_string(c.Note));
        MemoryDevice device;
        ConsoleStart(device);
        PlayNote(c.Octave, c.Note, 20);
        EXPECT_EQ(device.Tones(), (std::vector<ToneEvent>{{0ms, c.Hz}, {20ms, 0}}));
        EXPECT_EQ(device.Now(), 20ms);
    }
}

TEST_F(SoundEffectsTest, PlayNoteOfNoDurationLeavesTheToneOn) {
    PlayNote(4, 1, 0);
    EXPECT_EQ(Device.Now(), 0ms);
    EXPECT_EQ(Device.Tones(), (std::vector<ToneEvent>{{0ms, 522}}));
    WaitMs(30);
    PlayNote(4, 8, 0);  // changes the pitch of the sounding tone
    ToneOff();
    EXPECT_EQ(Device.Tones(), (std::vector<ToneEvent>{{0ms, 522}, {30ms, 782}, {30ms, 0}}));
}

// Each note is switched off as the next one starts: a silence of no length between them.
TEST_F(SoundEffectsTest, RightAnswerTuneAlternatesTwoNotes) {
    RightAnswerTune();
    ExpectHeld(Repeated({{782, 782, 70}, {0, 0, 0}, {586, 586, 70}, {0, 0, 0}}, 7));
    EXPECT_EQ(Device.Now(), 980ms);
}

// Silent for the first millisecond, up in 1 ms steps, 2000 Hz twice at the top, down, and the
// last step switched off as it starts; then half a second of silence.
TEST_F(SoundEffectsTest, WrongAnswerSweepRisesAndFallsInMillisecondSteps) {
    WrongAnswerSweep();
    ExpectHeld({{0, 0, 1}, {500, 2000, 1}, {2000, 501, 1}, {500, 500, 0}, {0, 0, 500}});
    EXPECT_EQ(Device.Now(), 3502ms);
}

// Silent for the first step, down in 5 ms steps, the last one switched off as it starts.
TEST_F(SoundEffectsTest, TimeUpSweepFallsInFiveMillisecondSteps) {
    TimeUpSweep();
    ExpectHeld({{0, 0, 5}, {1000, 251, 5}, {250, 250, 0}, {0, 0, 0}});
    EXPECT_EQ(Device.Now(), 3755ms);
}

TEST_F(SoundEffectsTest, CursorHiddenWhileEachEffectPlaysThenShownForTheVideoMode) {
    const struct {
        const char* Name;
        std::function<void()> Effect;
    } effects[] = {
        {"right answer", RightAnswerTune},
        {"wrong answer", WrongAnswerSweep},
        {"time up", TimeUpSweep},
    };
    for (const auto& effect : effects) {
        for (bool monochrome : {false, true}) {
            SCOPED_TRACE(std::string(effect.Name) + (monochrome ? ", monochrome" : ", colour"));
            MemoryDevice device;
            ConsoleStart(device);
            device.SetMonochrome(monochrome);
            int visibleDuringTone = 0;
            device.OnTone = [&](const ToneEvent&) {
                visibleDuringTone += device.CursorStart() != 32 ? 1 : 0;
            };
            effect.Effect();
            EXPECT_EQ(visibleDuringTone, 0);
            EXPECT_EQ(device.Tones().back().Hz, 0);  // silent at the end
            EXPECT_EQ(device.CursorStart(), monochrome ? 12 : 6);
            EXPECT_EQ(device.CursorEnd(), monochrome ? 13 : 7);
        }
    }
}

TEST_F(SoundEffectsTest, SetCursorVisibleShapes) {
    SetCursorVisible(false);
    EXPECT_EQ(Device.CursorStart(), 32);
    EXPECT_EQ(Device.CursorEnd(), 0);
    Device.SetMonochrome(true);
    SetCursorVisible(true);
    EXPECT_EQ(Device.CursorStart(), 12);
    EXPECT_EQ(Device.CursorEnd(), 13);
    Device.SetMonochrome(false);
    SetCursorVisible(true);
    EXPECT_EQ(Device.CursorStart(), 6);
    EXPECT_EQ(Device.CursorEnd(), 7);
}

}  // namespace
