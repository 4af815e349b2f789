// SDL's driver through the speaker module, rendering to a file with SDL's disk driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/speaker.h"
#include "console/terminal/speaker_module.h"
#include "console/terminal/tone_model.h"
#include "support/monotonic_clock.h"
#include "support/process_stat.h"
#include "support/sound_checks.h"
#include "support/square_wave_analysis.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int RateHz = 48000;
constexpr int SamplesPerMs = RateHz / 1000;

// Waits for the speaker's first open to end, one way or the other.
SoundState SettledState(const Speaker& speaker) {
    const MonoTime giveUp = MonotonicNow() + 10s;
    while (speaker.State() == SoundState::Opening && MonotonicNow() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    return speaker.State();
}

struct Rendering {
    std::vector<std::int16_t> Samples;
    MonoTime OpenedAt;
    MonoTime FirstCallAt;
    MonoTime LongestCall{0};
};

// Plays the calls through the disk driver in real time and reads back what it wrote.
Rendering Render(const std::vector<Call>& calls) {
    TempFolder folder;
    std::string path = folder.Path() + "/speaker.raw";
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    Rendering out;
    {
        std::unique_ptr<Speaker> speaker = OpenSpeakerDriver("sdl");
        if (SettledState(*speaker) != SoundState::Streaming) {
            ADD_FAILURE() << "the disk audio driver did not open";
            return out;
        }
        out.OpenedAt = MonotonicNow();
        // The sound starts a little after the stream runs, as a game's first sound does.
        const MonoTime start = out.OpenedAt + 50ms;
        out.FirstCallAt = start + std::chrono::milliseconds(calls.front().AtMs);
        MonoTime last = start;
        for (const Call& call : calls) {
            last = start + std::chrono::milliseconds(call.AtMs);
            SleepUntil(last);
            // Time spent waiting for a CPU is the busy machine's, not the speaker's.
            out.LongestCall = std::max(out.LongestCall, OwnTimeOf([&] {
                                           if (call.IsBeep) {
                                               speaker->Beep(last);
                                           } else {
                                               speaker->Tone(last, call.Hz);
                                           }
                                       }));
        }
        // Room for the latency, a beep and the fade to reach the file.
        SleepUntil(last + std::chrono::milliseconds(BeepMs) + 80ms);
    }
    unsetenv("SDL_AUDIODRIVER");
    out.Samples = ReadS16Samples(path);
    return out;
}
void CheckSound(const Rendering& rendering, const std::vector<Pitch>& heard) {
    double firstCallMs =
        std::chrono::duration<double, std::milli>(rendering.FirstCallAt - rendering.OpenedAt)
            .count();
    CheckSoundAgainstCalls(rendering.Samples, heard, RateHz, ToneModel::Amplitude, firstCallMs);
}

TEST(SdlSpeakerTest, RendersToneCallsAtTheirStamps) {
    std::vector<int> upAndDown = Range(500, 700);
    for (int hz : Range(700, 500)) {
        upAndDown.push_back(hz);
    }
    std::vector<int> alternating;
    for (int step = 0; step < 200; ++step) {
        alternating.push_back(step % 2 == 0 ? 1000 : 3000);
    }
    const std::vector<SoundCase> cases = {
        {"a countdown tick", {{0, 500}, {50, 0}}, {}},
        // The wrong-answer sweep's 1 ms steps, over a shorter range.
        Sweep("1 ms steps up and down", upAndDown, 1),
        // Steps far apart in pitch: any step out of place or lost shifts the phase.
        Sweep("alternating 1 ms steps", alternating, 1),
        {"a beep over a tone gives the tone back",
         {{0, 500}, {50, 0, true}, {300, 0}},
         {{0, 500}, {50, BeepHz}, {50 + BeepMs, 500}, {300, 0}}},
        {"a beep alone", {{0, 0, true}}, {{0, BeepHz}, {BeepMs, 0}}},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rendering rendering = Render(c.Calls);
        CheckSound(rendering, HeardOf(c));
        EXPECT_LT(rendering.LongestCall, 1ms) << "a speaker call blocked";
    }
}

// Where no audio device opens, the game goes on in silence at once, with nothing printed, and
// no thread of the audio library is left to wake. This runs in a fresh process, so that the
// audio libraries start from scratch.
TEST(SdlSpeakerDeathTest, NoDeviceMeansSilenceWithoutAWord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "alsa", 1);
            setenv("AUDIODEV", "vorlax-no-such-device", 1);
            // Loading the speaker module once is the start's cost, as loading its libraries at
            // exec was (the benchmark's start rows): what must be quick is the open itself.
            std::string whyNot;
            if (LoadedSpeakerModule(whyNot) == nullptr) {
                std::_Exit(5);
            }
            MonoTime before = MonotonicNow();
            std::unique_ptr<Speaker> speaker = OpenSpeaker();
            speaker->Tone(MonotonicNow(), 500);
            speaker->Beep(MonotonicNow());
            speaker->Tone(MonotonicNow(), 0);
            bool quick = MonotonicNow() - before < 5ms;
            bool silent = SettledState(*speaker) == SoundState::NoDevice;
            // The speaker's own thread ends too; give it a moment after saying so.
            const MonoTime giveUp = MonotonicNow() + 5s;
            while (ThreadCountOf(::getpid()) > 1 && MonotonicNow() < giveUp) {
                std::this_thread::sleep_for(1ms);
            }
            int threads = ThreadCountOf(::getpid());
            std::_Exit(!quick ? 2 : !silent ? 3 : threads != 1 ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");  // nothing on standard error
}

}  // namespace
