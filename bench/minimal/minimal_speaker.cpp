// vorlax-minimal-speaker: the least a countdown's sound can cost through libpulse, the limit that
// the game's speaker is measured against (bench/ and the real-server tests run it beside the game).
//
//   vorlax-minimal-speaker [--ticks N] [--muted]
//
// One thread on pa_mainloop and one stream, connected corked. At each whole second of the wall
// clock it writes one whole tick (50 ms of a 500 Hz square wave), uncorks the stream, and corks
// it again 150 ms later: the game's countdown tick, written at once because its end is known.
// "--muted" plays at volume 0, so that it can run beside a game whose sound is recorded. It
// prints "ready" once the stream is connected, and ends after N ticks (never without --ticks).

#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t RateHz = 48000;
constexpr int TickSamples = RateHz / 20;  // 50 ms
constexpr int ToneHz = 500;
constexpr std::int16_t Amplitude = 6000;
constexpr pa_usec_t CorkAfterUs = 150'000;

struct Minimal {
    pa_mainloop* Loop = nullptr;
    pa_mainloop_api* Api = nullptr;
    pa_context* Context = nullptr;
    pa_stream* Stream = nullptr;
    bool Muted = false;
    int TicksLeft = -1;  // -1: for ever
    std::vector<std::int16_t> Tick;
};

void Quit(Minimal& minimal, int status) {
    minimal.Api->quit(minimal.Api, status);
}

// The next whole second of the wall clock.
timeval NextSecond() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return timeval{now.tv_sec + 1, 0};
}

void OnCork(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    auto& minimal = *static_cast<Minimal*>(data);
    api->time_free(event);
    pa_operation_unref(pa_stream_cork(minimal.Stream, 1, nullptr, nullptr));
    if (minimal.TicksLeft == 0) {
        Quit(minimal, 0);
    }
}

void OnSecond(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    auto& minimal = *static_cast<Minimal*>(data);
    pa_stream_write(minimal.Stream, minimal.Tick.data(), minimal.Tick.size() * sizeof(std::int16_t),
                    nullptr, 0, PA_SEEK_RELATIVE);
    pa_operation_unref(pa_stream_cork(minimal.Stream, 0, nullptr, nullptr));
    timeval corkAt{};
    gettimeofday(&corkAt, nullptr);
    pa_timeval_add(&corkAt, CorkAfterUs);
    api->time_new(api, &corkAt, OnCork, data);
    if (minimal.TicksLeft > 0) {
        --minimal.TicksLeft;
    }
    if (minimal.TicksLeft != 0) {
        timeval next = NextSecond();
        api->time_restart(event, &next);
    } else {
        api->time_free(event);
    }
}

void OnStreamState(pa_stream* stream, void* data) {
    auto& minimal = *static_cast<Minimal*>(data);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            std::printf("ready\n");
            std::fflush(stdout);
            timeval first = NextSecond();
            minimal.Api->time_new(minimal.Api, &first, OnSecond, data);
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            Quit(minimal, 1);
            break;
        default:
            break;
    }
}

void OpenStream(Minimal& minimal) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, RateHz, 1};
    minimal.Stream = pa_stream_new(minimal.Context, "minimal speaker", &spec, nullptr);
    pa_stream_set_state_callback(minimal.Stream, OnStreamState, &minimal);
    // One tick is the whole buffer: playback starts as soon as a tick is written.
    const auto tickBytes = static_cast<std::uint32_t>(TickSamples * sizeof(std::int16_t));
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = tickBytes;
    attributes.prebuf = tickBytes;
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    pa_cvolume volume{};
    pa_cvolume_set(&volume, 1, minimal.Muted ? PA_VOLUME_MUTED : PA_VOLUME_NORM);
    pa_stream_connect_playback(minimal.Stream, nullptr, &attributes, PA_STREAM_START_CORKED,
                               &volume, nullptr);
}

void OnContextState(pa_context* context, void* data) {
    auto& minimal = *static_cast<Minimal*>(data);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            OpenStream(minimal);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            Quit(minimal, 1);
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Minimal minimal;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--muted") == 0) {
            minimal.Muted = true;
        } else if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            minimal.TicksLeft = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: vorlax-minimal-speaker [--ticks N] [--muted]\n");
            return 2;
        }
    }
    minimal.Tick.resize(TickSamples);
    for (int i = 0; i < TickSamples; ++i) {
        // A square wave: the first half of each cycle high.
        minimal.Tick[static_cast<std::size_t>(i)] =
            (i * ToneHz * 2 / static_cast<int>(RateHz)) % 2 == 0 ? Amplitude : -Amplitude;
    }
    minimal.Loop = pa_mainloop_new();
    minimal.Api = pa_mainloop_get_api(minimal.Loop);
    minimal.Context = pa_context_new(minimal.Api, "VORLAX minimal speaker");
    pa_context_set_state_callback(minimal.Context, OnContextState, &minimal);
    if (pa_context_connect(minimal.Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return 1;
    }
    int status = 1;
    pa_mainloop_run(minimal.Loop, &status);
    if (minimal.Stream != nullptr) {
        pa_stream_unref(minimal.Stream);
    }
    pa_context_disconnect(minimal.Context);
    pa_context_unref(minimal.Context);
    pa_mainloop_free(minimal.Loop);
    return status;
}
