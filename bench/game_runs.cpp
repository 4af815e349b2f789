#include "game_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>

#include "support/process_stat.h"

namespace {

// Screen rows of the game window's rows (the window starts on screen row 12).
constexpr int ScoreRow = 12;
constexpr int PromptRow = 21;
constexpr int CountdownRow = 22;
constexpr int VerdictRow = 23;
constexpr int EchoColumn = 53;  // window column 48, behind the prompt

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds StepTimeout = 5s;
constexpr std::chrono::milliseconds CountdownTimeout = 13s;
// Output chunks closer together than this belong to one burst of drawing.
constexpr std::int64_t BurstGapNs = 5'000'000;

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

struct TickSeen {
    std::size_t Chunk;
    int Count;
};

// Watches the countdown row: every new "Seconds remaining N" is a tick.
struct TickWatch {
    std::string LastRow;
    std::vector<TickSeen> Ticks;

    void Look(const PtyTerminal& terminal, std::size_t chunk) {
        std::string row = terminal.Row(CountdownRow);
        if (row == LastRow) {
            return;
        }
        LastRow = row;
        std::size_t at = row.find("Seconds remaining ");
        if (at != std::string::npos) {
            Ticks.push_back({chunk, std::atoi(row.c_str() + at + 18)});
        }
    }
};

class Script {
  public:
    explicit Script(RunFigures& figures) : Figures_(figures) {}

    bool Start(const LaunchOptions& options) {
        Beside_ = options.Beside;
        std::string whyNot;
        if (!StartGame(Game_, options, whyNot)) {
            return Fail(whyNot);
        }
        Game_.OnChunk = [this](std::size_t chunk) { Watch_.Look(Terminal(), chunk); };
        if (!Wait(
                [&] {
                    return Terminal().Row(2).find(">>>>>>> VORLAX <<<<<<<") != std::string::npos;
                },
                StepTimeout, "the title banner")) {
            return false;
        }
        Figures_.StartMs.push_back(Ms(LastChunk().MonoNs - Game_.ExecMonoNs));
        return Wait(
            [&] { return Terminal().ScreenContains("Press any key to start game or <Q>uit"); },
            StepTimeout, "the start screen");
    }

    // Sends the last key and waits for the exit.
    bool Finish(char key) {
        Terminal().Pump(100ms);
        std::int64_t sent = SendKeys(Game_, std::string(1, key));
        std::optional<PtyExit> exit = Terminal().WaitForExit(StepTimeout);
        if (!exit) {
            return Fail("the exit");
        }
        Figures_.EndMs.push_back(Ms(ExitMonoNs(Game_) - sent));
        if (exit->Exited) {
            Figures_.ExitStatus = exit->Status;
        }
        Figures_.PeakResidentKib =
            std::max(Figures_.PeakResidentKib, static_cast<long>(Terminal().Usage().ru_maxrss));
        Figures_.Ok = Figures_.ExitStatus == 0;
        if (!Figures_.Ok) {
            Figures_.Failure = exit->Exited ? "exit status " + std::to_string(exit->Status)
                                            : "ended by signal " + std::to_string(exit->Signal);
        }
        return Figures_.Ok;
    }

    // Plays one question and counts the bytes from the previous verdict (or the start key) to
    // its prompt. answer 0 lets the time run out.
    bool Question(int right, int wrong, char answer) {
        std::size_t from = ScreenFrom_;
        if (!Wait([&] { return QuestionReady(right, wrong); }, StepTimeout, "a question")) {
            return false;
        }
        std::size_t ready = Game_.Chunks.size() - 1;
        Busy_.insert(ready);
        Figures_.ScreenBytes.push_back(static_cast<double>(BytesOf(from, ready)));
        std::size_t ticksBefore = Watch_.Ticks.size();

        const char* verdict = nullptr;
        if (answer == 0) {
            pid_t pid = Terminal().Pid();
            std::int64_t cpu = CpuNanosOf(pid), statCpu = ProcessStatCpuNs(pid);
            std::int64_t mainCpu = MainThreadCpuNs(pid);
            long wakeUps = VoluntarySwitchesOf(pid);
            const pid_t beside = Beside_;
            long besideWakeUps = beside > 0 ? VoluntarySwitchesOf(beside) : -1;
            long long besideCpu = beside > 0 ? CpuNanosOf(beside) : -1;
            verdict = "Sorry, no more time!";
            if (!WaitVerdict(verdict, CountdownTimeout)) {
                return false;
            }
            Figures_.CountdownCpuMs.push_back(Ms(CpuNanosOf(pid) - cpu));
            Figures_.CountdownStatCpuMs.push_back(Ms(ProcessStatCpuNs(pid) - statCpu));
            Figures_.CountdownMainCpuMs.push_back(Ms(MainThreadCpuNs(pid) - mainCpu));
            Figures_.CountdownWakeUps.push_back(
                static_cast<double>(VoluntarySwitchesOf(pid) - wakeUps));
            if (besideWakeUps >= 0 && besideCpu >= 0) {
                Figures_.BesideWakeUps.push_back(
                    static_cast<double>(VoluntarySwitchesOf(beside) - besideWakeUps));
                Figures_.BesideCpuMs.push_back(Ms(CpuNanosOf(beside) - besideCpu));
            }
        } else {
            // Answer well inside a second, away from the tick and its sound.
            if (!Wait([&] { return Watch_.Ticks.size() > ticksBefore; }, StepTimeout,
                      "the first tick")) {
                return false;
            }
            Terminal().Pump(300ms);
            std::int64_t sent = SendKeys(Game_, std::string(1, answer));
            if (answer == 'q') {
                return true;  // its echo is cleared at once, often in the same chunk
            }
            Figures_.AnswerKeyMonoNs.push_back(sent);
            if (!Wait(
                    [&] {
                        return Terminal().CellAt(EchoColumn, PromptRow).Char == char32_t(answer);
                    },
                    StepTimeout, "the answer's echo")) {
                return false;
            }
            Busy_.insert(Game_.Chunks.size() - 1);
            Figures_.KeyEchoMs.push_back(Ms(LastChunk().MonoNs - sent));
            verdict = answer == '1' ? "You are right!" : "Sorry, you are wrong!";
            if (!WaitVerdict(verdict, StepTimeout)) {
                return false;
            }
        }
        return true;
    }

    bool FinalTopTen() {
        if (!Wait([&] { return Terminal().ScreenContains("Press your favorite key to continue"); },
                  StepTimeout, "the final top ten")) {
            return false;
        }
        Figures_.PeakResidentKib = PeakResidentKib(Terminal().Pid());
        return true;
    }

    void KeyStartsGame() {
        Terminal().Pump(100ms);
        ScreenFrom_ = Game_.Chunks.size();
        SendKeys(Game_, " ");
    }

    // Ticks measured once the run is over: lateness from the chunk that showed the new count,
    // bytes from the burst around it unless that burst also drew something else.
    void CollectTicks() {
        const std::vector<OutputChunk>& chunks = Game_.Chunks;
        for (const TickSeen& tick : Watch_.Ticks) {
            Figures_.TickLatenessMs.push_back(Ms(chunks[tick.Chunk].RealNs % 1'000'000'000));
            std::size_t first = tick.Chunk, last = tick.Chunk;
            while (first > 0 && chunks[first].MonoNs - chunks[first - 1].MonoNs < BurstGapNs) {
                --first;
            }
            while (last + 1 < chunks.size() &&
                   chunks[last + 1].MonoNs - chunks[last].MonoNs < BurstGapNs) {
                ++last;
            }
            auto busy = Busy_.lower_bound(first);
            if (busy == Busy_.end() || *busy > last) {
                Figures_.TickBytes.push_back(static_cast<double>(BytesOf(first, last)));
            }
        }
    }

  private:
    PtyTerminal& Terminal() const { return *Game_.Terminal; }

    bool Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout,
              const char* what) {
        if (Terminal().WaitFor(done, timeout)) {
            return true;
        }
        return Fail(std::string("no ") + what);
    }

    bool Fail(const std::string& why) {
        Figures_.Ok = false;
        Figures_.Failure = why + "; the screen was:\n";
        for (int row = 1; row <= 25 && Game_.Terminal != nullptr; ++row) {
            Figures_.Failure += "  |" + Terminal().Row(row) + "\n";
        }
        return false;
    }

    bool WaitVerdict(const char* verdict, std::chrono::milliseconds timeout) {
        if (!Wait([&] { return Terminal().Row(VerdictRow).find(verdict) != std::string::npos; },
                  timeout, "verdict")) {
            return false;
        }
        Busy_.insert(Game_.Chunks.size() - 1);
        ScreenFrom_ = Game_.Chunks.size();
        return true;
    }

    // The new question is complete: its score line, its prompt, and no count yet.
    bool QuestionReady(int right, int wrong) const {
        std::string score = Terminal().Row(ScoreRow);
        return score.find("RIGHT: " + std::to_string(right) + " ") != std::string::npos &&
               score.find("WRONG: " + std::to_string(wrong)) != std::string::npos &&
               Terminal().Row(PromptRow).find("Enter Answer:") != std::string::npos &&
               Terminal().Row(CountdownRow).find("Seconds") == std::string::npos;
    }

    std::size_t BytesOf(std::size_t first, std::size_t last) const {
        std::size_t total = 0;
        for (std::size_t i = first; i <= last && i < Game_.Chunks.size(); ++i) {
            total += Game_.Chunks[i].Bytes;
        }
        return total;
    }

    const OutputChunk& LastChunk() const { return Game_.Chunks.back(); }

    RunFigures& Figures_;
    GameProcess Game_;
    TickWatch Watch_;
    std::set<std::size_t> Busy_;  // chunks that drew something other than a tick
    std::size_t ScreenFrom_ = 0;
    pid_t Beside_ = -1;
};

}  // namespace

RunFigures RunQuitAtStart(const LaunchOptions& options) {
    RunFigures figures;
    Script script(figures);
    if (script.Start(options)) {
        script.Finish('q');
    }
    return figures;
}

RunFigures RunWholeGame(const LaunchOptions& options, int rightAnswers) {
    RunFigures figures;
    Script script(figures);
    if (!script.Start(options)) {
        return figures;
    }
    script.KeyStartsGame();
    int right = 0;
    for (; right < rightAnswers; ++right) {
        if (!script.Question(right, 0, '1')) {
            return figures;
        }
    }
    if (script.Question(right, 0, '2') && script.Question(right, 1, 0) &&
        script.Question(right, 2, 'q') && script.FinalTopTen()) {
        script.Finish(' ');
    }
    script.CollectTicks();
    return figures;
}
