#include "server_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "bench_report.h"
#include "game_process.h"
#include "game_runs.h"
#include "support/minimal_speaker.h"
#include "support/process_stat.h"
#include "support/sound_server.h"

namespace {

constexpr int RateHz = 48000;
// Silence before a sample that counts as the start of a sound.
constexpr int OnsetGapSamples = RateHz / 20;
constexpr int StepTimeoutMs = 5000;
// An idle PulseAudio null sink renders 2 s ahead and sleeps; a recorder is served once that
// block ends.
constexpr int RecorderReadyTimeoutMs = 5000;
// Ticks last 51 ms; the verdicts 980 ms (the tune) and 3,001 ms (the sweep).
constexpr int TickSamplesAtMost = RateHz / 10;
constexpr int VerdictSamplesAtLeast = RateHz / 2;

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// One sound at the sink: when its first samples arrived, and how long it lasted.
struct Onset {
    std::int64_t MonoNs;
    std::int64_t RealNs;
    int LengthSamples;  // first to last non-zero sample
};

// Records the sink's monitor through parec at 5 ms latency and stamps the moment each sound's
// first samples arrive: the time a sound reached the sink, plus the monitor's own few ms.
class MonitorRecorder {
  public:
    // Starts parec with these variables and waits until its first samples arrive.
    explicit MonitorRecorder(const std::vector<std::string>& environment) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        Pid_ = fork();
        if (Pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            for (const std::string& entry : environment) {
                putenv(const_cast<char*>(entry.c_str()));
            }
            execlp("parec", "parec", "--raw", "--format=s16le", "--channels=1", "--rate=48000",
                   "--latency-msec=5", "-d", "vsink.monitor", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        Fd_ = out[0];
        Reader_ = std::thread([this] { Read(); });
        for (int waitedMs = 0; waitedMs < RecorderReadyTimeoutMs && !Started_; waitedMs += 10) {
            usleep(10'000);
        }
    }
    ~MonitorRecorder() {
        if (Pid_ > 0) {
            kill(Pid_, SIGTERM);
            waitpid(Pid_, nullptr, 0);
        }
        if (Reader_.joinable()) {
            Reader_.join();
        }
        if (Fd_ >= 0) {
            close(Fd_);
        }
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Samples arrive: every sound from now on is seen when it reaches the sink.
    bool Ready() const { return Started_; }

    std::vector<Onset> Onsets() {
        std::lock_guard<std::mutex> guard(Lock_);
        return Onsets_;
    }

  private:
    void Read() {
        unsigned char bytes[4096];
        int quiet = OnsetGapSamples;
        int odd = -1;  // a byte left over from the last read
        for (;;) {
            ssize_t n = read(Fd_, bytes, sizeof bytes);
            if (n <= 0) {
                return;
            }
            Onset at{MonoNowNs(), RealNowNs(), 1};
            Started_ = true;
            std::lock_guard<std::mutex> guard(Lock_);
            for (ssize_t i = 0; i < n; ++i) {
                if (odd < 0) {
                    odd = bytes[i];
                    continue;
                }
                std::int16_t sample = static_cast<std::int16_t>(odd | (bytes[i] << 8));
                odd = -1;
                if (sample == 0) {
                    ++quiet;
                    continue;
                }
                if (quiet >= OnsetGapSamples) {
                    Onsets_.push_back(at);
                } else if (!Onsets_.empty()) {
                    Onsets_.back().LengthSamples += quiet + 1;
                }
                quiet = 0;
            }
        }
    }

    pid_t Pid_ = -1;
    int Fd_ = -1;
    std::thread Reader_;
    std::atomic<bool> Started_{false};
    std::mutex Lock_;
    std::vector<Onset> Onsets_;
};

// The first sound of at least minSamples that starts after the moment, within limitNs.
const Onset* FirstOnsetAfter(const std::vector<Onset>& onsets, std::int64_t monoNs,
                             std::int64_t limitNs, int minSamples = 0) {
    for (const Onset& onset : onsets) {
        if (onset.MonoNs > monoNs && onset.MonoNs - monoNs <= limitNs &&
            onset.LengthSamples >= minSamples) {
            return &onset;
        }
    }
    return nullptr;
}

bool StartAndShowBanner(GameProcess& game, const LaunchOptions& launch) {
    std::string whyNot;
    if (!StartGame(game, launch, whyNot)) {
        return false;
    }
    return game.Terminal->WaitForText(">>>>>>> VORLAX <<<<<<<",
                                      std::chrono::milliseconds(StepTimeoutMs));
}

void PumpFor(GameProcess& game, int durationMs) {
    game.Terminal->Pump(std::chrono::milliseconds(durationMs));
}

// Ends a game that the measurement no longer needs.
void StopGame(GameProcess& game) {
    game.Terminal.reset();
}

struct ServerFigures {
    std::string WhyNot;
    std::vector<double> KeyToSoundMs, TickLatenessMs, CountdownCpuMs, HungStartMs, HungEndMs;
    // The countdowns' wake-ups, and the minimal speaker's beside them at the same moments.
    std::vector<double> CountdownWakeUps, MinimalWakeUps, MinimalCpuMs;
    std::vector<double> FirstTickAfterSilenceMs, RestartToSoundMs, RestartIntoSecondMs;
    int VerdictsUnheard = 0;  // answer keys with no verdict at the sink within a second
    int RestartsUnheard = 0;  // restarts with no sound at the sink within 3 s
    double IdleCpuMs = -1;
    long IdleWakeUps = -1;
    long PeakKib = -1;
    int Failures = 0;
};

// Whole games while the recorder runs, each beside the minimal speaker (muted): a countdown's
// cost is read for both at the same moments.
void MeasureWholeGames(SoundServer& server, LaunchOptions launch, ServerFigures& out) {
    for (int run = 0; run < 3; ++run) {
        MonitorRecorder recorder(server.RecorderEnvironment());
        MinimalSpeaker minimal(server.ClientEnvironment());
        if (!recorder.Ready() || !minimal.Ready()) {
            ++out.Failures;
            continue;
        }
        launch.Beside = minimal.Pid();
        RunFigures figures = RunWholeGame(launch, 3);
        out.Failures += figures.Ok ? 0 : 1;
        std::vector<Onset> onsets = recorder.Onsets();
        Append(out.CountdownCpuMs, figures.CountdownCpuMs);
        Append(out.CountdownWakeUps, figures.CountdownWakeUps);
        Append(out.MinimalWakeUps, figures.BesideWakeUps);
        Append(out.MinimalCpuMs, figures.BesideCpuMs);
        out.PeakKib = std::max(out.PeakKib, figures.PeakResidentKib);
        // The verdict is the first long sound after the key: a tick is 51 ms long.
        for (std::int64_t key : figures.AnswerKeyMonoNs) {
            const Onset* verdict =
                FirstOnsetAfter(onsets, key, 1'000'000'000, VerdictSamplesAtLeast);
            if (verdict != nullptr) {
                out.KeyToSoundMs.push_back(Ms(verdict->MonoNs - key));
            } else {
                ++out.VerdictsUnheard;
            }
        }
        // Ticks sound at the change of second.
        for (const Onset& onset : onsets) {
            if (onset.LengthSamples <= TickSamplesAtMost) {
                out.TickLatenessMs.push_back(Ms(onset.RealNs % 1'000'000'000));
                if (out.TickLatenessMs.back() > 30) {
                    std::fprintf(stderr,
                                 "vorlax-bench: a tick %.1f ms into its second, %.1f ms long\n",
                                 out.TickLatenessMs.back(), onset.LengthSamples * 1000.0 / RateHz);
                }
            }
        }
    }
}

void MeasureIdleScreen(SoundServer& server, const LaunchOptions& launch, ServerFigures& out) {
    MonitorRecorder recorder(server.RecorderEnvironment());
    if (!recorder.Ready()) {
        ++out.Failures;
        return;
    }
    GameProcess game;
    if (!StartAndShowBanner(game, launch)) {
        ++out.Failures;
        StopGame(game);
        return;
    }
    PumpFor(game, 3000);  // the stream closes after 2 s of silence
    std::int64_t cpu = CpuNanosOf(game.Terminal->Pid());
    long wakeUps = VoluntarySwitchesOf(game.Terminal->Pid());
    PumpFor(game, 5000);
    out.IdleCpuMs = Ms(CpuNanosOf(game.Terminal->Pid()) - cpu);
    out.IdleWakeUps = VoluntarySwitchesOf(game.Terminal->Pid()) - wakeUps;
    // The first question's countdown after the long silence: its first tick.
    std::int64_t sent = SendKeys(game, " ");
    PumpFor(game, 2500);
    for (const Onset& onset : recorder.Onsets()) {
        if (onset.MonoNs > sent) {
            out.FirstTickAfterSilenceMs.push_back(Ms(onset.RealNs % 1'000'000'000));
            break;
        }
    }
    StopGame(game);
}

void MeasureHungStart(SoundServer& server, const LaunchOptions& launch, ServerFigures& out) {
    server.Hang();
    for (int run = 0; run < 5; ++run) {
        RunFigures figures = RunQuitAtStart(launch);
        out.Failures += figures.Ok ? 0 : 1;
        out.HungStartMs.insert(out.HungStartMs.end(), figures.StartMs.begin(),
                               figures.StartMs.end());
        out.HungEndMs.insert(out.HungEndMs.end(), figures.EndMs.begin(), figures.EndMs.end());
    }
    server.GoOn();
}

void MeasureRestart(ServerKind kind, SoundServer& server, const LaunchOptions& launch,
                    ServerFigures& out) {
    for (int run = 0; run < 3; ++run) {
        GameProcess game;
        if (!StartAndShowBanner(game, launch)) {
            ++out.Failures;
            StopGame(game);
            continue;
        }
        SendKeys(game, " ");  // a countdown: a tick every second
        PumpFor(game, 1500);
        server.Kill();
        PumpFor(game, 1000);
        // PulseAudio's clients' socket opens only once the recorder is served (the server's
        // return, for the game); PipeWire serves the game at once and its recorder at once.
        if (!server.RestartWithClientsHeldBack()) {
            ++out.Failures;
            StopGame(game);
            continue;
        }
        std::int64_t back = MonoNowNs();
        MonitorRecorder recorder(server.RecorderEnvironment());
        if (kind == ServerKind::PulseAudio) {
            back = MonoNowNs();
        }
        if (!recorder.Ready() || !server.LetClientsIn()) {
            ++out.Failures;
            StopGame(game);
            continue;
        }
        PumpFor(game, 3000);
        std::vector<Onset> onsets = recorder.Onsets();
        const Onset* first = FirstOnsetAfter(onsets, back, 3'000'000'000);
        if (first != nullptr) {
            out.RestartToSoundMs.push_back(Ms(first->MonoNs - back));
            out.RestartIntoSecondMs.push_back(Ms(first->RealNs % 1'000'000'000));
            std::fprintf(stderr,
                         "vorlax-bench: %s restart %d: first sound %.1f ms after the return, "
                         "%.1f ms into its second, %.1f ms long\n",
                         ServerName(kind), run + 1, Ms(first->MonoNs - back),
                         Ms(first->RealNs % 1'000'000'000), first->LengthSamples * 1000.0 / RateHz);
        } else {
            ++out.RestartsUnheard;
        }
        StopGame(game);
    }
}

ServerFigures Measure(ServerKind kind, const std::string& gamePath, const std::string& folder) {
    ServerFigures out;
    SoundServer server(kind);
    if (!server.WhyNot().empty()) {
        out.WhyNot = server.WhyNot();
        return out;
    }
    LaunchOptions launch;
    launch.GamePath = gamePath;
    launch.WorkingDirectory = folder;
    launch.Environment = server.ClientEnvironment();
    MeasureWholeGames(server, launch, out);
    MeasureIdleScreen(server, launch, out);
    MeasureHungStart(server, launch, out);
    MeasureRestart(kind, server, launch, out);
    return out;
}

ReportRow AtMost(const std::string& figure, const std::vector<double>& values, double goalMs,
                 const std::string& goal) {
    Spread spread = SpreadOf(values);
    return {figure, spread.Count == 0 ? "not measured" : MedianWorst(spread, " ms", 1), goal,
            spread.Count > 0 && spread.Worst <= goalMs};
}

// The same, for a figure whose sound may never have come: those count against the goal.
ReportRow AtMostHeard(const std::string& figure, const std::vector<double>& values, int unheard,
                      const char* unheardWhat, double goalMs, const std::string& goal) {
    ReportRow row = AtMost(figure, values, goalMs, goal);
    if (unheard > 0) {
        row.Measured += "; " + std::to_string(unheard) + " " + unheardWhat;
        row.Met = false;
    }
    return row;
}

// game / minimal, countdown by countdown; empty when the two were not read together.
std::vector<double> Ratios(const std::vector<double>& game, const std::vector<double>& minimal) {
    std::vector<double> ratios;
    if (game.size() == minimal.size()) {
        for (std::size_t i = 0; i < game.size(); ++i) {
            if (minimal[i] > 0) {
                ratios.push_back(game[i] / minimal[i]);
            }
        }
    }
    return ratios;
}

// A countdown's wake-ups and CPU, the game's and the minimal speaker's beside it (the limit
// row), and their ratios, which hold the goal.
void AddCountdownCostRows(const std::string& name, const ServerFigures& figures,
                          std::vector<ReportRow>& rows) {
    rows.push_back(FigureOnly(
        name + ": the limit, the minimal speaker beside the game (one thread, a whole tick "
               "written a second, corked between): wake-ups and CPU over the same countdowns",
        MedianWorst(SpreadOf(figures.MinimalWakeUps), " wake-ups", 0) + "; " +
            MedianWorst(SpreadOf(figures.MinimalCpuMs), " ms", 2)));
    struct Cost {
        const char* What;
        const std::vector<double>& Game;
        const std::vector<double>& Minimal;
        const char* Unit;
        int Decimals;
    };
    for (const Cost& cost :
         {Cost{"wake-ups", figures.CountdownWakeUps, figures.MinimalWakeUps, " wake-ups", 0},
          Cost{"CPU", figures.CountdownCpuMs, figures.MinimalCpuMs, " ms", 2}}) {
        Spread ratio = SpreadOf(Ratios(cost.Game, cost.Minimal));
        rows.push_back({name + ": " + cost.What +
                            " of a whole unanswered countdown (all threads), against "
                            "the minimal speaker's at the same moments",
                        MedianWorst(SpreadOf(cost.Game), cost.Unit, cost.Decimals) + "; ratio " +
                            MedianWorst(ratio, "x", 2),
                        "at most 2x the minimal speaker's", ratio.Count > 0 && ratio.Worst <= 2});
    }
}

}  // namespace

std::vector<ReportRow> ServerRows(const std::string& gamePath, const std::string& folder) {
    std::vector<ReportRow> rows;
    for (ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire}) {
        std::string name = ServerName(kind);
        ServerFigures figures = Measure(kind, gamePath, folder);
        if (!figures.WhyNot.empty()) {
            rows.push_back({name + ": every figure", "skipped: " + figures.WhyNot, "-", false});
            continue;
        }
        rows.push_back(AtMostHeard(name + ": key to sound (answer key to the verdict's first "
                                          "samples at the sink's monitor)",
                                   figures.KeyToSoundMs, figures.VerdictsUnheard,
                                   "with no verdict within 1 s", 30, "at most 30 ms"));
        rows.push_back(AtMost(name + ": tick lateness at the sink (second change to the tick's "
                                     "first samples at the monitor)",
                              figures.TickLatenessMs, 30, "at most 30 ms"));
        rows.push_back(AtMost(name + ": first tick after 8 s of silence (stream reopened), "
                                     "lateness at the sink",
                              figures.FirstTickAfterSilenceMs, 100,
                              "at most 100 ms: the 50 ms tick inside its second"));
        AddCountdownCostRows(name, figures, rows);
        rows.push_back(
            {name + ": idle start screen over 5 s (stream closed), CPU and wake-ups",
             figures.IdleWakeUps < 0 ? "not measured"
                                     : Fixed(figures.IdleCpuMs, 2) + " ms CPU, " +
                                           std::to_string(figures.IdleWakeUps) + " wake-ups",
             "at most 1 ms and 5 wake-ups",
             figures.IdleWakeUps >= 0 && figures.IdleCpuMs <= 1 && figures.IdleWakeUps <= 5});
        rows.push_back(AtMost(name + " hung (SIGSTOP): exec to title banner", figures.HungStartMs,
                              30, "at most 30 ms"));
        rows.push_back(AtMost(name + " hung (SIGSTOP): last key to exit", figures.HungEndMs, 30,
                              "at most 30 ms"));
        ReportRow restart = AtMostHeard(name +
                                            ": restarted mid-countdown, its return to the "
                                            "first sound at its sink (ticks come once a second)",
                                        figures.RestartToSoundMs, figures.RestartsUnheard,
                                        "with no sound within 3 s", 1000, "at most 1 s");
        if (!figures.RestartIntoSecondMs.empty()) {
            restart.Measured += "; that sound " +
                                MedianWorst(SpreadOf(figures.RestartIntoSecondMs), " ms", 1) +
                                " into its second";
        }
        rows.push_back(restart);
        rows.push_back({name + ": peak resident set during a whole game",
                        Fixed(static_cast<double>(figures.PeakKib) / 1024.0, 1) + " MiB",
                        "at most 12 MB", figures.PeakKib > 0 && figures.PeakKib <= 12 * 1024});
        if (figures.Failures > 0) {
            rows.push_back(
                {name + ": runs that failed", std::to_string(figures.Failures), "none", false});
        }
    }
    return rows;
}
