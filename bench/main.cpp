// vorlax-bench: plays the game for real in an 80x25 pseudo-terminal, with SDL's disk audio driver
// and without an audio device, and prints what a player feels as one table.
//
//   vorlax-bench --game build-bench/src/vorlax --questions VORLAX.DAT [--full-runs 3]
//                [--quick-runs 7] [--right 3] [--only servers]
//
// "--only servers" plays only the runs on the real sound servers.
//
// The question file must have "1" as the right answer of every question.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_report.h"
#include "game_runs.h"
#include "server_runs.h"
#include "sound_analysis.h"
#include "support/square_wave_analysis.h"

namespace {

constexpr int RateHz = 48000;  // the speaker's sample rate

struct Options {
    std::string GamePath;
    std::string QuestionPath;
    int FullRuns = 3;
    int QuickRuns = 7;
    int RightAnswers = 3;
    bool ServersOnly = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--game") {
            options.GamePath = value;
        } else if (name == "--questions") {
            options.QuestionPath = value;
        } else if (name == "--full-runs") {
            options.FullRuns = std::atoi(value);
        } else if (name == "--quick-runs") {
            options.QuickRuns = std::atoi(value);
        } else if (name == "--right") {
            options.RightAnswers = std::atoi(value);
        } else if (name == "--only" && std::strcmp(value, "servers") == 0) {
            options.ServersOnly = true;
        } else {
            return false;
        }
    }
    return !options.GamePath.empty() && !options.QuestionPath.empty() && argc % 2 == 1;
}

// Everything one way of running (with or without an audio device) measured.
struct ModeFigures {
    RunFigures All;
    int Failures = 0;
    std::vector<double> TuneMs, WrongSweepMs, TimeUpSweepMs;
    std::vector<double> SweepLagMs;
    std::int64_t SweepSamples = 0, SweepSamplesDiffering = 0, SweepEdgesMissing = 0;
};

void Merge(ModeFigures& mode, const RunFigures& run, const char* what) {
    if (!run.Ok) {
        ++mode.Failures;
        std::fprintf(stderr, "vorlax-bench: a %s run failed: %s\n", what, run.Failure.c_str());
    }
    RunFigures& all = mode.All;
    Append(all.StartMs, run.StartMs);
    Append(all.EndMs, run.EndMs);
    Append(all.TickLatenessMs, run.TickLatenessMs);
    Append(all.KeyEchoMs, run.KeyEchoMs);
    Append(all.TickBytes, run.TickBytes);
    Append(all.ScreenBytes, run.ScreenBytes);
    Append(all.CountdownCpuMs, run.CountdownCpuMs);
    Append(all.CountdownStatCpuMs, run.CountdownStatCpuMs);
    Append(all.CountdownMainCpuMs, run.CountdownMainCpuMs);
    all.PeakResidentKib = std::max(all.PeakResidentKib, run.PeakResidentKib);
}

// The sounds of one whole game, told apart by their lengths.
void AnalyseSound(ModeFigures& mode, const std::string& audioFile) {
    std::vector<std::int16_t> samples = ReadS16Samples(audioFile);
    for (const SoundRun& run : FindSoundRuns(samples, RateHz / 1000)) {
        double lengthMs = SoundLengthMs(samples, run, RateHz);
        if (std::abs(lengthMs - 980) < 100) {
            mode.TuneMs.push_back(lengthMs);
        } else if (std::abs(lengthMs - 3001) < 200) {
            mode.WrongSweepMs.push_back(lengthMs);
            SweepTiming timing = AnalyseWrongSweep(samples, run, RateHz);
            mode.SweepLagMs.push_back(timing.WorstLagMs);
            mode.SweepSamples += timing.SamplesCompared;
            mode.SweepSamplesDiffering += timing.SamplesDiffering;
            mode.SweepEdgesMissing += timing.EdgesMissing;
        } else if (std::abs(lengthMs - 3750) < 200) {
            mode.TimeUpSweepMs.push_back(lengthMs);
        }
    }
}

ModeFigures Measure(const Options& options, const std::string& folder, bool withAudio) {
    ModeFigures mode;
    LaunchOptions launch;
    launch.GamePath = options.GamePath;
    launch.WorkingDirectory = folder;
    std::string audioFile = folder + "/speaker.raw";
    if (withAudio) {
        launch.AudioFile = audioFile;
    }
    const char* what = withAudio ? "disk-audio" : "no-audio";
    for (int i = 0; i < options.QuickRuns; ++i) {
        Merge(mode, RunQuitAtStart(launch), what);
    }
    for (int i = 0; i < options.FullRuns; ++i) {
        std::filesystem::remove(audioFile);
        RunFigures run = RunWholeGame(launch, options.RightAnswers);
        Merge(mode, run, what);
        if (withAudio && run.Ok) {
            AnalyseSound(mode, audioFile);
        }
        std::fprintf(stderr, "vorlax-bench: %s game %d of %d done\n", what, i + 1,
                     options.FullRuns);
    }
    std::filesystem::remove(audioFile);
    return mode;
}

// Worst relative deviation from nominal, in percent.
double WorstDeviationPercent(const std::vector<double>& values, double nominal) {
    double worst = 0;
    for (double value : values) {
        worst = std::max(worst, std::abs(value - nominal) / nominal * 100);
    }
    return worst;
}

ReportRow EffectRow(const char* figure, const std::vector<double>& lengthsMs, double nominalMs,
                    const char* goal) {
    Spread spread = SpreadOf(lengthsMs);
    double deviation = WorstDeviationPercent(lengthsMs, nominalMs);
    return {figure,
            spread.Count == 0
                ? "not measured"
                : MedianWorst(spread, " ms", 2) + ", off by at most " + Fixed(deviation, 3) + "%",
            goal, spread.Count > 0 && deviation <= 0.3};
}

std::vector<ReportRow> BuildRows(const ModeFigures& silent, const ModeFigures& audio) {
    std::vector<ReportRow> rows;
    Spread cpuSilent = SpreadOf(silent.All.CountdownCpuMs);
    Spread cpuAudio = SpreadOf(audio.All.CountdownCpuMs);
    Spread statSilent = SpreadOf(silent.All.CountdownStatCpuMs);
    rows.push_back({"CPU of a whole unanswered countdown, no audio device",
                    MedianWorst(cpuSilent, " ms", 2) + "; utime+stime worst " +
                        Fixed(statSilent.Worst, 0) + " ms",
                    "at most 20 ms", cpuSilent.Count > 0 && cpuSilent.Worst <= 20});
    Spread mainAudio = SpreadOf(audio.All.CountdownMainCpuMs);
    // The disk driver is a test device that paces itself with 10 ms buffers: its cost is
    // reported, and the real servers' rows hold the goal.
    rows.push_back(FigureOnly("CPU of a whole unanswered countdown, disk audio (all threads)",
                              MedianWorst(cpuAudio, " ms", 2) + "; game thread alone worst " +
                                  Fixed(mainAudio.Worst, 2) + " ms"));

    std::vector<double> lateness = silent.All.TickLatenessMs;
    Append(lateness, audio.All.TickLatenessMs);
    Spread late = SpreadOf(lateness);
    rows.push_back({"tick lateness (second change to tick on the terminal)",
                    MedianWorst(late, " ms", 2), "median 1 ms, worst 5 ms",
                    late.Count > 0 && late.Median <= 1 && late.Worst <= 5});

    std::vector<double> echo = silent.All.KeyEchoMs;
    Append(echo, audio.All.KeyEchoMs);
    Spread echoSpread = SpreadOf(echo);
    rows.push_back({"key to echo", MedianWorst(echoSpread, " ms", 2), "median 2 ms, worst 10 ms",
                    echoSpread.Count > 0 && echoSpread.Median <= 2 && echoSpread.Worst <= 10});

    rows.push_back(EffectRow("right-answer tune, first tone on to last off", audio.TuneMs, 980,
                             "980 ms within 0.3%"));
    rows.push_back(EffectRow("wrong-answer sweep, sound (of the 3,502 ms effect)",
                             audio.WrongSweepMs, 3001,
                             "3,001 ms within 0.3% (+1 ms lead, +500 ms silence)"));
    rows.push_back(EffectRow("time-up sweep, sound (of the 3,755 ms effect)", audio.TimeUpSweepMs,
                             3750, "3,750 ms within 0.3% (+5 ms lead)"));

    Spread lag = SpreadOf(audio.SweepLagMs);
    bool exact = audio.SweepSamples > 0 && audio.SweepSamplesDiffering == 0;
    rows.push_back({"sound timing: wrong sweep's 3,001 pitch changes against their calls",
                    lag.Count == 0
                        ? "not measured"
                        : "worst lag " + Fixed(lag.Worst, 3) +
                              " ms (n=" + std::to_string(lag.Count) + " sweeps); " +
                              std::to_string(audio.SweepSamplesDiffering) + " of " +
                              std::to_string(audio.SweepSamples) + " samples off the ideal wave, " +
                              std::to_string(audio.SweepEdgesMissing) + " half cycles missing",
                    "within 1 ms, no step lost",
                    lag.Count > 0 && lag.Worst <= 1 && audio.SweepEdgesMissing == 0 &&
                        (exact || lag.Worst <= 1)});

    std::vector<double> tickBytes = silent.All.TickBytes;
    Append(tickBytes, audio.All.TickBytes);
    Spread tick = SpreadOf(tickBytes);
    rows.push_back({"terminal bytes per countdown tick", MedianWorst(tick, " B", 0), "at most 48",
                    tick.Count > 0 && tick.Worst <= 48});
    std::vector<double> screenBytes = silent.All.ScreenBytes;
    Append(screenBytes, audio.All.ScreenBytes);
    Spread screen = SpreadOf(screenBytes);
    rows.push_back({"terminal bytes per question screen (verdict to next prompt)",
                    MedianWorst(screen, " B", 0), "at most 1,200",
                    screen.Count > 0 && screen.Worst <= 1200});

    struct Timed {
        const char* Figure;
        const std::vector<double>& Values;
    };
    for (const Timed& timed :
         {Timed{"start: exec to title banner, no audio device", silent.All.StartMs},
          Timed{"start: exec to title banner, disk audio", audio.All.StartMs},
          Timed{"end: last key to exit, no audio device", silent.All.EndMs},
          Timed{"end: last key to exit, disk audio", audio.All.EndMs}}) {
        Spread spread = SpreadOf(timed.Values);
        rows.push_back({timed.Figure, MedianWorst(spread, " ms", 1), "at most 30 ms",
                        spread.Count > 0 && spread.Worst <= 30});
    }

    long peak = std::max(silent.All.PeakResidentKib, audio.All.PeakResidentKib);
    rows.push_back({"peak resident set during a whole game",
                    "no audio " + Fixed(silent.All.PeakResidentKib / 1024.0, 1) +
                        " MiB, disk audio " + Fixed(audio.All.PeakResidentKib / 1024.0, 1) + " MiB",
                    "at most 12 MB", peak > 0 && peak <= 12 * 1024});
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: vorlax-bench --game PATH --questions VORLAX.DAT [--full-runs N] "
                     "[--quick-runs N] [--right N] [--only servers]\n");
        return 2;
    }
    options.GamePath = std::filesystem::absolute(options.GamePath);

    char folderTemplate[] = "/tmp/vorlax-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("vorlax-bench: mkdtemp");
        return 1;
    }
    std::string folder = folderTemplate;
    std::filesystem::copy_file(options.QuestionPath, folder + "/VORLAX.DAT");

    ModeFigures silent, audio;
    std::vector<ReportRow> rows;
    if (!options.ServersOnly) {
        silent = Measure(options, folder, false);
        audio = Measure(options, folder, true);
        rows = BuildRows(silent, audio);
    }
    std::vector<ReportRow> servers = ServerRows(options.GamePath, folder);
    rows.insert(rows.end(), servers.begin(), servers.end());
    std::filesystem::remove_all(folder);

    std::printf("Machine: %s\n\n%s", MachineLine().c_str(), ReportTable(rows).c_str());
    int failures = silent.Failures + audio.Failures;
    if (failures > 0) {
        std::printf("\n%d run(s) failed; their figures are missing from the table.\n", failures);
    }
    return failures > 0 ? 1 : 0;
}
