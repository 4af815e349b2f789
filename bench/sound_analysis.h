#pragma once
// What the speaker's samples say: signed 16-bit little-endian mono, as SDL's disk audio driver
// writes them. Sounds are runs of non-zero samples; their lengths and the timing of a sweep's
// pitch changes are read back from the wave.

#include <cstdint>
#include <string>
#include <vector>

// One sound: from its first to its last non-zero sample.
struct SoundRun {
    std::int64_t First = 0, Last = 0;
};
// Sounds separated by at least gapSamples of silence.
std::vector<SoundRun> FindSoundRuns(const std::vector<std::int16_t>& samples,
                                    std::int64_t gapSamples);

// From the change that started the sound to the one that stopped it, in milliseconds: the first
// and last samples at half the peak level or more, as the fade in and out are equally long.
double SoundLengthMs(const std::vector<std::int16_t>& samples, const SoundRun& run, int rateHz);

// The wrong-answer sweep against the ideal wave: a square wave whose pitch goes 500 to 2000 and
// back to 500 Hz in 1 ms steps, each change exactly at its call's sample (counted from the
// first). A step lost, late or early moves the phase of every later cycle.
struct SweepTiming {
    std::int64_t SamplesCompared = 0;
    std::int64_t SamplesDiffering = 0;  // whose sign differs from the ideal wave's
    std::int64_t EdgesMissing = 0;      // half cycles the ideal wave has and the sound has not
    double WorstLagMs = 0;              // of pitch changes, from 50 ms stretches of the wave
};
SweepTiming AnalyseWrongSweep(const std::vector<std::int16_t>& samples, const SoundRun& run,
                              int rateHz);
