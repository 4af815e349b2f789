#include "sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

constexpr int SweepSteps = 3001;  // 500..2000 up and 1999..500 down, 1 ms each
constexpr int SweepPeakStep = 1500;

int SweepHz(int step) {
    return step <= SweepPeakStep ? 500 + step : 3501 - step;
}

// The speaker's phase increment per sample for a pitch, as a fraction of 2^32 of a cycle.
std::uint64_t PhaseStep(int hz, int rateHz) {
    return (static_cast<std::uint64_t>(hz) << 32) / static_cast<std::uint64_t>(rateHz);
}

// Samples where the sign of the wave flips: one per half cycle.
std::vector<std::int64_t> MeasuredEdges(const std::vector<std::int16_t>& samples,
                                        std::int64_t first, std::int64_t end) {
    std::vector<std::int64_t> edges;
    bool positive = samples[first] > 0;
    for (std::int64_t n = first + 1; n < end; ++n) {
        if (samples[n] == 0) {
            continue;
        }
        bool now = samples[n] > 0;
        if (now != positive) {
            edges.push_back(n);
            positive = now;
        }
    }
    return edges;
}

// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= static_cast<double>(x.size());
    meanY /= static_cast<double>(x.size());
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - meanX) * (y[i] - meanY);
        sxx += (x[i] - meanX) * (x[i] - meanX);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

}  // namespace

std::vector<SoundRun> FindSoundRuns(const std::vector<std::int16_t>& samples,
                                    std::int64_t gapSamples) {
    std::vector<SoundRun> runs;
    std::int64_t count = static_cast<std::int64_t>(samples.size());
    for (std::int64_t n = 0; n < count; ++n) {
        if (samples[n] == 0) {
            continue;
        }
        if (!runs.empty() && n - runs.back().Last <= gapSamples) {
            runs.back().Last = n;
        } else {
            runs.push_back({n, n});
        }
    }
    return runs;
}

double SoundLengthMs(const std::vector<std::int16_t>& samples, const SoundRun& run, int rateHz) {
    int peak = 0;
    for (std::int64_t n = run.First; n <= run.Last; ++n) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[n])));
    }
    std::int64_t first = -1, last = -1;
    for (std::int64_t n = run.First; n <= run.Last; ++n) {
        if (2 * std::abs(static_cast<int>(samples[n])) >= peak) {
            if (first < 0) {
                first = n;
            }
            last = n;
        }
    }
    return first < 0 ? 0 : static_cast<double>(last - first) * 1000.0 / rateHz;
}

SweepTiming AnalyseWrongSweep(const std::vector<std::int16_t>& samples, const SoundRun& run,
                              int rateHz) {
    SweepTiming timing;
    const std::int64_t samplesPerStep = rateHz / 1000;
    const std::int64_t first = run.First;
    const std::int64_t end = std::min<std::int64_t>(first + SweepSteps * samplesPerStep,
                                                    static_cast<std::int64_t>(samples.size()));

    // The ideal wave, sample by sample, with the speaker's own phase arithmetic.
    std::vector<std::int64_t> idealEdges;
    std::uint64_t phase = 0;  // unwrapped: bit 31 up is half cycles
    bool idealPositive = true;
    for (std::int64_t n = first; n < end; ++n) {
        int step = static_cast<int>((n - first) / samplesPerStep);
        bool positive = (phase & 0x80000000u) == 0;
        if (positive != idealPositive) {
            idealEdges.push_back(n);
            idealPositive = positive;
        }
        if (samples[n] != 0) {
            ++timing.SamplesCompared;
            if ((samples[n] > 0) != positive) {
                ++timing.SamplesDiffering;
            }
        }
        phase += PhaseStep(SweepHz(step), rateHz);
    }

    // Edge residuals (measured minus ideal) grow at a rate of lag x chirp / pitch, so the slope
    // over a stretch gives the lag of the pitch changes in it. The chirp is 1 Hz per ms, so the
    // lag in ms is the pitch in Hz times the slope.
    std::vector<std::int64_t> edges = MeasuredEdges(samples, first, end);
    std::size_t paired = std::min(edges.size(), idealEdges.size());
    timing.EdgesMissing = static_cast<std::int64_t>(idealEdges.size() - paired);
    const std::int64_t window = 50 * samplesPerStep;
    std::size_t from = 0;
    for (std::int64_t start = first + window / 2; start + window < end; start += window / 2) {
        int middleStep = static_cast<int>((start + window / 2 - first) / samplesPerStep);
        if (std::abs(middleStep - SweepPeakStep) < 40) {
            continue;  // the chirp turns round here
        }
        std::vector<double> x, y;
        while (from < paired && idealEdges[from] < start) {
            ++from;
        }
        for (std::size_t i = from; i < paired && idealEdges[i] < start + window; ++i) {
            x.push_back(static_cast<double>(idealEdges[i]));
            y.push_back(static_cast<double>(edges[i] - idealEdges[i]));
        }
        if (x.size() < 8) {
            continue;
        }
        double lagMs = std::abs(Slope(x, y) * SweepHz(middleStep));
        timing.WorstLagMs = std::max(timing.WorstLagMs, lagMs);
    }
    return timing;
}
