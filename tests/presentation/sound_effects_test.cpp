#include "presentation/sound_effects.h"

#include <gtest/gtest.h>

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

class SoundEffectsTest : public ConsoleTest {
  protected:
    // Tone changes as offsets from the start of the effect.
    std::vector<ToneEvent> TonesSince(MonoTime start) const {
        std::vector<ToneEvent> tones;
        for (const ToneEvent& tone : Device.Tones()) {
            tones.push_back({tone.At - start, tone.Hz});
        }
        return tones;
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

TEST_F(SoundEffectsTest, RightAnswerTuneAlternatesTwoNotes) {
    RightAnswerTune();
    std::vector<ToneEvent> expected;
    MonoTime at = 0ms;
    for (int repeat = 0; repeat < 7; ++repeat) {
        for (std::uint16_t hz : {782, 586}) {
            expected.push_back({at, hz});
            at += 70ms;
            expected.push_back({at, 0});
        }
    }
    EXPECT_EQ(TonesSince(0ms), expected);
    EXPECT_EQ(Device.Now(), 980ms);
}

TEST_F(SoundEffectsTest, WrongAnswerSweepRisesAndFallsInMillisecondSteps) {
    WrongAnswerSweep();
    std::vector<ToneEvent> tones = TonesSince(0ms);
    ASSERT_EQ(tones.size(), 1501u + 1501u + 1u);
    // The first millisecond is silent; then one change a millisecond, 2000 Hz twice at the top.
    for (std::size_t i = 0; i < 3002; ++i) {
        int hz = i < 1501 ? 500 + static_cast<int>(i) : 2000 - static_cast<int>(i - 1501);
        ASSERT_EQ(tones[i],
                  (ToneEvent{std::chrono::milliseconds(i + 1), static_cast<std::uint16_t>(hz)}))
            << "step " << i;
    }
    EXPECT_EQ(tones[1500].Hz, 2000);
    EXPECT_EQ(tones[1501].Hz, 2000);
    // The last tone is switched off as it starts, then half a second of silence.
    EXPECT_EQ(tones.back(), (ToneEvent{3002ms, 0}));
    EXPECT_EQ(Device.Now(), 3502ms);
}

TEST_F(SoundEffectsTest, TimeUpSweepFallsInFiveMillisecondSteps) {
    TimeUpSweep();
    std::vector<ToneEvent> tones = TonesSince(0ms);
    ASSERT_EQ(tones.size(), 751u + 1u);
    for (std::size_t i = 0; i < 751; ++i) {
        ASSERT_EQ(tones[i], (ToneEvent{std::chrono::milliseconds(5 * (i + 1)),
                                       static_cast<std::uint16_t>(1000 - i)}))
            << "step " << i;
    }
    EXPECT_EQ(tones.back(), (ToneEvent{3755ms, 0}));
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
