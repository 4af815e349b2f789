#include "console/terminal/tone_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/monotonic_clock.h"
#include "support/square_wave_analysis.h"

namespace {

using namespace std::chrono_literals;

constexpr int RateHz = 48000;
constexpr int BufferSamples = RateHz / 100;

struct Change {
    MonoTime Stamp;
    std::uint16_t Hz;
};

// Drives the tone model as an audio device would: callback b comes at start + b x period plus
// its lateness; each change is posted once its stamp has come, as the game posts it.
struct AudioThread {
    MonoTime PeriodNs = 10ms;
    std::uint32_t MaxLatenessUs = 0;
    std::vector<MonoTime> CallbackTimes;

    std::vector<std::int16_t> Run(const std::vector<Change>& changes, MonoTime length) {
        ToneModel model(RateHz);
        std::vector<std::int16_t> samples;
        std::uint32_t random = 12345;
        std::size_t next = 0;
        for (std::int64_t b = 0; PeriodNs * b < length; ++b) {
            random = random * 1103515245u + 12345u;
            MonoTime lateness = MaxLatenessUs == 0 || b == 0
                                    ? 0us
                                    : std::chrono::microseconds((random >> 8) % MaxLatenessUs);
            MonoTime now = PeriodNs * b + lateness;
            while (next < changes.size() && changes[next].Stamp <= now) {
                model.PostTone(changes[next].Stamp, changes[next].Hz);
                ++next;
            }
            CallbackTimes.push_back(now);
            samples.resize(samples.size() + BufferSamples);
            model.Render(samples.data() + samples.size() - BufferSamples, BufferSamples, now);
        }
        return samples;
    }

    // When a sample went out: its buffer's callback time plus its place in the buffer.
    MonoTime OutAt(std::int64_t sample) const {
        return CallbackTimes[static_cast<std::size_t>(sample / BufferSamples)] +
               MonoTime(sample % BufferSamples * 1'000'000'000 / RateHz);
    }
};

TEST(ToneModelTest, TicksKeepTheirLengthAndDelayWhateverTheCallbackClock) {
    const struct {
        const char* Name;
        MonoTime PeriodNs;
        std::uint32_t MaxLatenessUs;
    } clocks[] = {
        {"on time", 10ms, 0},
        {"callbacks up to 6 ms late", 10ms, 6000},
        {"audio clock 0.2% slow", 10'020us, 0},
        {"audio clock 0.2% fast", 9'980us, 0},
        {"slow and late", 10'020us, 4000},
    };
    for (const auto& clock : clocks) {
        SCOPED_TRACE(clock.Name);
        // A minute of silence lets the clocks drift apart; then a 50 ms tick.
        const MonoTime tickAt = 60s + 300'100us;
        AudioThread audio{clock.PeriodNs, clock.MaxLatenessUs, {}};
        std::vector<std::int16_t> samples = audio.Run({{tickAt, 500}, {tickAt + 50ms, 0}}, 61s);
        SoundSpan span = FindSound(samples);
        ASSERT_GE(span.First, 0);
        EXPECT_NEAR(static_cast<double>(span.Last - span.First), 50.0 * RateHz / 1000, 1.0);
        double delayMs =
            std::chrono::duration<double, std::milli>(audio.OutAt(span.First) - tickAt).count();
        EXPECT_GT(delayMs, 5.0);
        EXPECT_LT(delayMs, 30.0);
        EXPECT_NEAR(static_cast<double>(RisingCrossings(samples).size()), 25.0, 1.0);
    }
}

TEST(ToneModelTest, MillisecondStepsStayApartWhateverTheCallbackClock) {
    // 1000 and 3000 Hz in turn: every step is 48 samples, so every 1000 Hz step holds exactly
    // one cycle and every 3000 Hz step three; a step moved or lost changes the count.
    std::vector<Change> changes;
    const MonoTime start = 60s + 123us;
    for (int step = 0; step < 300; ++step) {
        changes.push_back({start + std::chrono::milliseconds(step),
                           static_cast<std::uint16_t>(step % 2 == 0 ? 1000 : 3000)});
    }
    changes.push_back({start + 300ms, 0});
    const struct {
        const char* Name;
        MonoTime PeriodNs;
        std::uint32_t MaxLatenessUs;
    } clocks[] = {
        {"callbacks up to 6 ms late", 10ms, 6000},
        {"audio clock 0.2% fast", 9'980us, 0},
        {"audio clock 0.2% slow", 10'020us, 0},
    };
    for (const auto& clock : clocks) {
        SCOPED_TRACE(clock.Name);
        AudioThread audio{clock.PeriodNs, clock.MaxLatenessUs, {}};
        std::vector<std::int16_t> samples = audio.Run(changes, 61s);
        SoundSpan span = FindSound(samples);
        ASSERT_GE(span.First, 0);
        EXPECT_NEAR(static_cast<double>(span.Last - span.First), 300.0 * RateHz / 1000, 1.0);
        // Cycles begun by the time the last step ends (the fade after it adds more).
        std::size_t cycles = 0;
        for (std::int64_t at : RisingCrossings(samples)) {
            cycles += at <= span.First + 300 * RateHz / 1000 ? 1 : 0;
        }
        EXPECT_NEAR(static_cast<double>(cycles), 150.0 * 1 + 150.0 * 3, 1.0);
    }
}

TEST(ToneModelTest, ABeepSoundsOverTheToneAndGivesItBack) {
    ToneModel model(RateHz);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(RateHz));
    model.PostTone(0ms, 500);
    model.PostBeep(100ms);
    model.PostTone(400ms, 0);
    for (std::size_t at = 0; at < samples.size(); at += BufferSamples) {
        model.Render(samples.data() + at, BufferSamples,
                     MonoTime(static_cast<std::int64_t>(at) * 1'000'000'000 / RateHz));
    }
    // 100 ms of 500 Hz, the beep's 100 ms of 800 Hz, 200 ms of 500 Hz again.
    EXPECT_NEAR(static_cast<double>(RisingCrossings(samples).size()),
                0.1 * 500 + 0.1 * BeepHz + 0.2 * 500, 1.0);
    SoundSpan span = FindSound(samples);
    EXPECT_NEAR(static_cast<double>(span.Last - span.First), 0.4 * RateHz, 1.0);
}

TEST(ToneModelTest, AStalledAudioSideKeepsTheLatestStateOfALongSweep) {
    // Thousands of 1 ms steps posted while nothing renders (a hung server) overflow what the
    // model keeps: the oldest steps are lost, never the last one.
    const struct {
        const char* Name;
        std::uint16_t LastHz;
        double Crossings;  // in the 100 ms rendered once the audio side goes on
    } cases[] = {
        {"a sweep that ends in silence stays silent", 0, 0},
        {"a sweep that ends on a tone goes on with that tone", 700, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ToneModel model(RateHz);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(RateHz) / 10);
        for (int step = 0; step < 3000; ++step) {
            model.PostTone(std::chrono::milliseconds(step), static_cast<std::uint16_t>(500 + step));
        }
        model.PostTone(3000ms, c.LastHz);
        // Catches up to the stall's end, then renders the 100 ms after it.
        std::vector<std::int16_t> before(static_cast<std::size_t>(RateHz) * 3);
        for (std::size_t at = 0; at < before.size(); at += BufferSamples) {
            model.Render(before.data() + at, BufferSamples, 3100ms);
        }
        for (std::size_t at = 0; at < samples.size(); at += BufferSamples) {
            model.Render(samples.data() + at, BufferSamples, 3100ms);
        }
        EXPECT_NEAR(static_cast<double>(RisingCrossings(samples).size()), c.Crossings, 1.0);
    }
}

TEST(ToneModelTest, APostNeverWaitsForTheAudioSideToRender) {
    // The audio side renders long stretches over and over while the game posts: each post takes
    // a small part of one render, however the two meet.
    ToneModel model(RateHz);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(RateHz) * 240);
    model.PostTone(0ms, 500);
    model.Render(samples.data(), BufferSamples, 0ms);
    std::atomic<int> renders{0};
    std::atomic<std::int64_t> shortestRenderNs{INT64_MAX};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done && renders < 20) {
            const MonoTime before = MonotonicNow();
            model.Preview(samples.data(), static_cast<int>(samples.size()));
            shortestRenderNs = std::min(shortestRenderNs.load(), (MonotonicNow() - before).count());
            ++renders;
        }
    });
    MonoTime longestPost{0};
    int posts = 0;
    for (; renders < 5 || posts < 200; ++posts) {
        const MonoTime before = MonotonicNow();
        model.PostTone(std::chrono::milliseconds(posts), static_cast<std::uint16_t>(500 + posts));
        longestPost = std::max(longestPost, MonotonicNow() - before);
        std::this_thread::sleep_for(200us);
    }
    done = true;
    audio.join();
    EXPECT_LT(longestPost.count(), shortestRenderNs / 4)
        << posts << " posts during " << renders << " renders";
}

TEST(ToneModelTest, AfterAnOutageOnlyTheTonesMadeWhileTheStreamOpensAreCaughtUp) {
    // A countdown's ticks, 51 ms each second, while the server is away: the speaker's last
    // failed try comes at 3.15 s, and the new stream's callbacks run on time from 3.2 s.
    const MonoTime lastTryAt = 3150ms;
    const MonoTime openAt = 3200ms;
    const struct {
        const char* Name;
        MonoTime TickPhase;  // into each second
        MonoTime HeardAt;    // the first sound after the outage, before the speaker's latency
        double HeardMs;
    } cases[] = {
        {"a tick over before the last try is not played late: the next one is on time", 0ms, 4000ms,
         51.0},
        {"a tick begun before the last try sounds its rest in its place", 140ms, openAt - 15ms,
         6.0},
        {"a tick begun while the stream opens is heard whole, late by the open", 170ms,
         openAt - 15ms, 51.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ToneModel model(RateHz);
        std::vector<Change> changes;
        for (MonoTime second = 0s; second < 5s; second += 1s) {
            changes.push_back({second + c.TickPhase, 500});
            changes.push_back({second + c.TickPhase + 51ms, 0});
        }
        std::size_t next = 0;
        auto postUntil = [&](MonoTime now) {
            for (; next < changes.size() && changes[next].Stamp <= now; ++next) {
                model.PostTone(changes[next].Stamp, changes[next].Hz);
            }
        };
        postUntil(lastTryAt);
        model.SkipUntil(lastTryAt - ToneModel::StampSlack);
        model.StartStream();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(RateHz) * 2);
        for (std::size_t at = 0; at < samples.size(); at += BufferSamples) {
            MonoTime now =
                openAt + MonoTime(static_cast<std::int64_t>(at) * 1'000'000'000 / RateHz);
            postUntil(now);
            model.Render(samples.data() + at, BufferSamples, now);
        }
        SoundSpan span = FindSound(samples);
        ASSERT_GE(span.First, 0);
        MonoTime heardAt = openAt + MonoTime(span.First * 1'000'000'000 / RateHz) - SpeakerLatency;
        const double lateMs =
            std::chrono::duration<double, std::milli>(heardAt - c.HeardAt).count();
        EXPECT_NEAR(lateMs, 0.0, 0.6);  // the sound is found halfway up its 1 ms fade-in
        // The first sound's length: up to the first silence after it.
        std::int64_t end = span.First;
        while (end < span.Last && (samples[static_cast<std::size_t>(end)] != 0 ||
                                   samples[static_cast<std::size_t>(end + 1)] != 0)) {
            ++end;
        }
        EXPECT_NEAR(static_cast<double>(end - span.First) * 1000 / RateHz, c.HeardMs, 1.1);
    }
}

}  // namespace
