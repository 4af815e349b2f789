#pragma once
// Reading a rendered square wave back: raw signed 16-bit little-endian mono samples, where its
// sound starts and stops, and where each cycle begins.

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::int16_t> ReadS16Samples(const std::string& path);

// The first and last samples at or above half the loudest level: with a fade of equal length
// at both ends, last - first is the sound's length from the change that started it to the one
// that stopped it. first is -1 when there is no sound.
struct SoundSpan {
    std::int64_t First = -1, Last = -1;
    int PeakLevel = 0;
};
SoundSpan FindSound(const std::vector<std::int16_t>& samples);

// The samples where the wave goes from below zero to above it: one per cycle.
std::vector<std::int64_t> RisingCrossings(const std::vector<std::int16_t>& samples);
