#include "support/square_wave_analysis.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

std::vector<std::int16_t> ReadS16Samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

SoundSpan FindSound(const std::vector<std::int16_t>& samples) {
    SoundSpan span;
    for (std::int16_t sample : samples) {
        span.PeakLevel = std::max(span.PeakLevel, std::abs(static_cast<int>(sample)));
    }
    if (span.PeakLevel == 0) {
        return span;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (2 * std::abs(static_cast<int>(samples[i])) >= span.PeakLevel) {
            if (span.First < 0) {
                span.First = static_cast<std::int64_t>(i);
            }
            span.Last = static_cast<std::int64_t>(i);
        }
    }
    return span;
}

std::vector<std::int64_t> RisingCrossings(const std::vector<std::int16_t>& samples) {
    std::vector<std::int64_t> crossings;
    bool below = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < 0) {
            below = true;
        } else if (samples[i] > 0 && below) {
            crossings.push_back(static_cast<std::int64_t>(i));
            below = false;
        }
    }
    return crossings;
}
