#pragma once
// Sound cases (speaker calls and what they should make heard) and the check of rendered samples
// against them: the disk driver's file and a real sound server's recorded monitor alike.

#include <cstdint>
#include <optional>
#include <vector>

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
SoundCase Sweep(const char* name, const std::vector<int>& frequenciesHz, int stepMs);
// from, from+1, ... to (or down to it).
std::vector<int> Range(int from, int to);
// What the calls of a case make heard: its Heard, or the calls themselves.
std::vector<Pitch> HeardOf(const SoundCase& sound);

// Checks samples against what should be heard: its loudness, its length, an unbroken level
// between, soft ends, and every cycle where the pitches put it; with firstCallMs (the first
// call's time after the first sample), also the delay from the call to the sound, which must
// stay under 30 ms.
void CheckSoundAgainstCalls(const std::vector<std::int16_t>& samples,
                            const std::vector<Pitch>& heard, int rateHz, int amplitude,
                            std::optional<double> firstCallMs);
