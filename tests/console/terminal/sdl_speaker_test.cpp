#include "console/terminal/sdl_speaker.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/tone_model.h"
#include "support/square_wave_analysis.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int RateHz = 48000;
constexpr int SamplesPerMs = RateHz / 1000;

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

// Sleeps to an absolute deadline, as the game's waits do.
void SleepUntil(MonoTime deadline) {
    timespec at{static_cast<time_t>(deadline.count() / 1'000'000'000),
                static_cast<long>(deadline.count() % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

// A speaker call, atMs after the start of the sound; a beep when IsBeep.
struct Call {
    int AtMs;
    std::uint16_t Hz;
    bool IsBeep = false;
};
// What should be heard from AtMs on: Hz, or silence.
struct Pitch {
    int AtMs;
    std::uint16_t Hz;
};

struct SoundCase {
    const char* Name;
    std::vector<Call> Calls;
    std::vector<Pitch> Heard;  // empty: the calls themselves
};

// Steps of stepMs through the given frequencies, then off at once, as the sweeps make them.
SoundCase Sweep(const char* name, const std::vector<int>& frequenciesHz, int stepMs) {
    SoundCase sweep{name, {}, {}};
    int atMs = 0;
    for (int hz : frequenciesHz) {
        atMs += stepMs;
        sweep.Calls.push_back({atMs, static_cast<std::uint16_t>(hz)});
    }
    sweep.Calls.push_back({atMs, 0});
    return sweep;
}

// Waits for the speaker's first open to end, one way or the other.
SoundState SettledState(const SdlSpeaker& speaker) {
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
    Rendering out;
    {
        std::unique_ptr<SdlSpeaker> speaker = OpenSdlSpeaker({RateHz, "disk"});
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
            MonoTime before = MonotonicNow();
            if (call.IsBeep) {
                speaker->Beep(last);
            } else {
                speaker->Tone(last, call.Hz);
            }
            out.LongestCall = std::max(out.LongestCall, MonotonicNow() - before);
        }
        // Room for the latency, a beep and the fade to reach the file.
        SleepUntil(last + std::chrono::milliseconds(BeepMs) + 80ms);
    }
    out.Samples = ReadS16Samples(path);
    return out;
}

// Checks one rendering against what should be heard: its start, its length, an unbroken level
// between, soft ends, and every cycle where the pitches put it.
void CheckSound(const Rendering& rendering, const std::vector<Pitch>& heard) {
    const std::vector<std::int16_t>& samples = rendering.Samples;
    SoundSpan span = FindSound(samples);
    ASSERT_GE(span.First, 0) << "no sound in " << samples.size() << " samples";
    EXPECT_EQ(span.PeakLevel, ToneModel::Amplitude);

    // The fade-in starts where the first pitch is due.
    std::int64_t start = 0;
    while (samples[static_cast<std::size_t>(start)] == 0) {
        ++start;
    }
    EXPECT_LE(span.First - start, SamplesPerMs) << "fade-in too long";
    EXPECT_GT(span.First - start, 0) << "the sound starts with a click";
    double delayMs =
        static_cast<double>(start) / SamplesPerMs -
        std::chrono::duration<double, std::milli>(rendering.FirstCallAt - rendering.OpenedAt)
            .count();
    EXPECT_LT(delayMs, 30.0) << "from the call to the sound";

    // The length, from the change that starts the sound to the one that stops it.
    std::int64_t lengthSamples =
        static_cast<std::int64_t>(heard.back().AtMs - heard.front().AtMs) * SamplesPerMs;
    EXPECT_NEAR(static_cast<double>(span.Last - span.First), static_cast<double>(lengthSamples),
                2.0);
    for (std::int64_t i = span.First; i <= span.Last; ++i) {
        ASSERT_GE(2 * std::abs(samples[static_cast<std::size_t>(i)]), span.PeakLevel)
            << "a gap at " << (i - start) / static_cast<double>(SamplesPerMs) << " ms";
    }
    std::int64_t tail = span.Last + 1;
    while (tail < static_cast<std::int64_t>(samples.size()) &&
           samples[static_cast<std::size_t>(tail)] != 0) {
        ++tail;
    }
    EXPECT_LE(tail - span.Last, SamplesPerMs) << "fade-out too long";
    EXPECT_GT(tail - span.Last, 1) << "the sound stops with a click";

    // The wave's phase, sample by sample, from the pitches at their due samples. Cycle j must
    // begin as the phase passes j: a step out of place by a few samples shows.
    std::vector<double> phase(samples.size() + 1, 0.0);
    std::size_t pitch = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < samples.size(); ++i) {
        while (pitch + 1 < heard.size() &&
               static_cast<std::int64_t>(i) >=
                   start + static_cast<std::int64_t>(heard[pitch + 1].AtMs - heard.front().AtMs) *
                               SamplesPerMs) {
            ++pitch;
        }
        phase[i + 1] = phase[i] + static_cast<double>(heard[pitch].Hz) / RateHz;
    }
    std::vector<std::int64_t> cycles = RisingCrossings(samples);
    std::int64_t end = start + lengthSamples;
    std::size_t expectedCycles = static_cast<std::size_t>(phase[static_cast<std::size_t>(end)]);
    EXPECT_NEAR(static_cast<double>(cycles.size()), static_cast<double>(expectedCycles), 1.0);
    for (std::size_t j = 0; j < cycles.size(); ++j) {
        std::size_t at = static_cast<std::size_t>(cycles[j]);
        if (cycles[j] > end) {
            break;
        }
        double cycle = static_cast<double>(j + 1);
        ASSERT_NEAR(phase[at], cycle + 0.03, 0.12)
            << "cycle " << j + 1 << " at "
            << (cycles[j] - start) / static_cast<double>(SamplesPerMs) << " ms";
    }
}

std::vector<int> Range(int from, int to) {
    std::vector<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) {
        values.push_back(v);
    }
    return values;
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
        std::vector<Pitch> heard = c.Heard;
        if (heard.empty()) {
            for (const Call& call : c.Calls) {
                heard.push_back({call.AtMs, call.Hz});
            }
        }
        CheckSound(rendering, heard);
        EXPECT_LT(rendering.LongestCall, 1ms) << "a speaker call blocked";
    }
}

int ThreadsOfThisProcess() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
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
            MonoTime before = MonotonicNow();
            std::unique_ptr<Speaker> speaker = OpenSpeaker();
            speaker->Tone(MonotonicNow(), 500);
            speaker->Beep(MonotonicNow());
            speaker->Tone(MonotonicNow(), 0);
            bool quick = MonotonicNow() - before < 5ms;
            auto& sdl = static_cast<SdlSpeaker&>(*speaker);
            bool silent = SettledState(sdl) == SoundState::NoDevice;
            // The speaker's own thread ends too; give it a moment after saying so.
            const MonoTime giveUp = MonotonicNow() + 5s;
            while (ThreadsOfThisProcess() > 1 && MonotonicNow() < giveUp) {
                std::this_thread::sleep_for(1ms);
            }
            int threads = ThreadsOfThisProcess();
            std::_Exit(!quick ? 2 : !silent ? 3 : threads != 1 ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");  // nothing on standard error
}

}  // namespace
