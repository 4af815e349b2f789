// Bell bytes written to the screen: each one is a beep of its own, in the tone model and through
// the real terminal device with SDL's disk audio driver as the sound card.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal/terminal_device.h"
#include "console/terminal/tone_model.h"
#include "support/pty_terminal.h"
#include "support/square_wave_analysis.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int RateHz = 48000;

struct Run {
    std::int64_t First, Last;  // samples of one stretch of sound
};

// Stretches of sound, apart where at least 10 ms are silent.
std::vector<Run> SoundRuns(const std::vector<std::int16_t>& samples) {
    constexpr std::int64_t QuietSamples = RateHz / 100;
    std::vector<Run> runs;
    std::int64_t quiet = QuietSamples;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(samples.size()); ++i) {
        if (samples[static_cast<std::size_t>(i)] == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= QuietSamples) {
            runs.push_back({i, i});
        }
        runs.back().Last = i;
        quiet = 0;
    }
    return runs;
}

void ExpectThreeBeeps(const std::vector<std::int16_t>& samples) {
    std::vector<Run> runs = SoundRuns(samples);
    ASSERT_EQ(runs.size(), 3u) << samples.size() << " samples";
    const std::int64_t beepSamples = RateHz * BeepMs / 1000;
    for (const Run& run : runs) {
        EXPECT_NEAR(static_cast<double>(run.Last - run.First), static_cast<double>(beepSamples),
                    RateHz / 500.0)
            << "a beep of " << run.Last - run.First << " samples";
    }
}

TEST(BellsTest, ThreeBellsAtOnceAreThreeBeepsOneAfterAnother) {
    ToneModel model(RateHz, RateHz / 100);
    std::vector<std::int16_t> samples;
    for (MonoTime now = 0ms; now < 1s; now += 10ms) {
        if (now == 100ms) {
            for (int bell = 0; bell < 3; ++bell) {
                model.PostBeep(now);
            }
        }
        samples.resize(samples.size() + RateHz / 100);
        model.Render(samples.data() + samples.size() - RateHz / 100, RateHz / 100, now);
    }
    ExpectThreeBeeps(samples);
}

TEST(BellsTest, ThreeBellBytesOnTheTerminalSoundThreeBeeps) {
    TempFolder folder;
    std::string path = folder.Path() + "/speaker.raw";
    PtyOptions options;
    options.Environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + path};
    PtyTerminal terminal(
        [] {
            std::string whyNot;
            std::unique_ptr<TerminalDevice> device = OpenTerminalDevice({}, whyNot);
            if (!device) {
                return 90;
            }
            ConsoleStart(*device);
            WaitMs(100);
            WriteText("\a\a\a");
            WaitMs(800);
            device->Close(ConsoleScreen());
            return 0;
        },
        options);
    std::optional<PtyExit> exit = terminal.WaitForExit(10s);
    ASSERT_TRUE(exit && exit->Exited);
    ASSERT_EQ(exit->Status, 0);
    std::vector<std::int16_t> samples = ReadS16Samples(path);
    if (samples.empty()) {
        GTEST_SKIP() << "SDL's disk audio driver wrote nothing here";
    }
    ExpectThreeBeeps(samples);
}

}  // namespace
