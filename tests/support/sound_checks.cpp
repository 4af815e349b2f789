#include "support/sound_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/square_wave_analysis.h"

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

std::vector<int> Range(int from, int to) {
    std::vector<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) {
        values.push_back(v);
    }
    return values;
}

std::vector<Pitch> HeardOf(const SoundCase& sound) {
    std::vector<Pitch> heard = sound.Heard;
    if (heard.empty()) {
        for (const Call& call : sound.Calls) {
            heard.push_back({call.AtMs, call.Hz});
        }
    }
    return heard;
}

void CheckSoundAgainstCalls(const std::vector<std::int16_t>& samples,
                            const std::vector<Pitch>& heard, int rateHz, int amplitude,
                            std::optional<double> firstCallMs) {
    const int samplesPerMs = rateHz / 1000;
    SoundSpan span = FindSound(samples);
    ASSERT_GE(span.First, 0) << "no sound in " << samples.size() << " samples";
    EXPECT_EQ(span.PeakLevel, amplitude);

    // The fade-in starts where the first pitch is due.
    std::int64_t start = 0;
    while (samples[static_cast<std::size_t>(start)] == 0) {
        ++start;
    }
    EXPECT_LE(span.First - start, samplesPerMs) << "fade-in too long";
    EXPECT_GT(span.First - start, 0) << "the sound starts with a click";
    if (firstCallMs) {
        double delayMs = static_cast<double>(start) / samplesPerMs - *firstCallMs;
        EXPECT_LT(delayMs, 30.0) << "from the call to the sound";
    }

    // The length, from the change that starts the sound to the one that stops it.
    std::int64_t lengthSamples =
        static_cast<std::int64_t>(heard.back().AtMs - heard.front().AtMs) * samplesPerMs;
    EXPECT_NEAR(static_cast<double>(span.Last - span.First), static_cast<double>(lengthSamples),
                2.0);
    for (std::int64_t i = span.First; i <= span.Last; ++i) {
        ASSERT_GE(2 * std::abs(samples[static_cast<std::size_t>(i)]), span.PeakLevel)
            << "a gap at " << (i - start) / static_cast<double>(samplesPerMs) << " ms";
    }
    std::int64_t tail = span.Last + 1;
    while (tail < static_cast<std::int64_t>(samples.size()) &&
           samples[static_cast<std::size_t>(tail)] != 0) {
        ++tail;
    }
    EXPECT_LE(tail - span.Last, samplesPerMs) << "fade-out too long";
    EXPECT_GT(tail - span.Last, 1) << "the sound stops with a click";

    // The wave's phase, sample by sample, from the pitches at their due samples. Cycle j must
    // begin as the phase passes j: a step out of place by a few samples shows.
    std::vector<double> phase(samples.size() + 1, 0.0);
    std::size_t pitch = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < samples.size(); ++i) {
        while (pitch + 1 < heard.size() &&
               static_cast<std::int64_t>(i) >=
                   start + static_cast<std::int64_t>(heard[pitch + 1].AtMs - heard.front().AtMs) *
                               samplesPerMs) {
            ++pitch;
        }
        phase[i + 1] = phase[i] + static_cast<double>(heard[pitch].Hz) / rateHz;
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
            << (cycles[j] - start) / static_cast<double>(samplesPerMs) << " ms";
    }
}
