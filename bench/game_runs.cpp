#include "game_runs.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// Screen rows of the game window's rows (the window starts on screen row 12).
constexpr int ScoreRow = 12;
constexpr int PromptRow = 21;
constexpr int CountdownRow = 22;
constexpr int VerdictRow = 23;
constexpr int EchoColumn = 53;  // window column 48, behind the prompt

constexpr int StepTimeoutMs = 5000;
constexpr int CountdownTimeoutMs = 13000;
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

    void Look(const GameProcess& game, std::size_t chunk) {
        std::string row = ScreenRow(game, CountdownRow);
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
        std::string whyNot;
        if (!StartGame(Game_, options, whyNot)) {
            return Fail(whyNot);
        }
        Game_.OnChunk = [this](std::size_t chunk) { Watch_.Look(Game_, chunk); };
        if (!Wait(
                [&] {
                    return ScreenRow(Game_, 2).find(">>>>>>> VORLAX <<<<<<<") != std::string::npos;
                },
                StepTimeoutMs, "the title banner")) {
            return false;
        }
        Figures_.StartMs.push_back(Ms(LastChunk().MonoNs - Game_.ExecMonoNs));
        return Wait([&] { return ScreenContains(Game_, "Press any key to start game or <Q>uit"); },
                    StepTimeoutMs, "the start screen");
    }

    // Sends the last key and waits for the exit.
    bool Finish(char key) {
        PumpFor(Game_, 100);
        std::int64_t sent = SendKeys(Game_, std::string(1, key));
        if (!WaitForExit(Game_, StepTimeoutMs)) {
            return Fail("the exit");
        }
        Figures_.EndMs.push_back(Ms(Game_.ExitMonoNs - sent));
        if (WIFEXITED(Game_.WaitStatus)) {
            Figures_.ExitStatus = WEXITSTATUS(Game_.WaitStatus);
        }
        Figures_.PeakResidentKib =
            std::max(Figures_.PeakResidentKib, static_cast<long>(Game_.Usage.ru_maxrss));
        Figures_.Ok = Figures_.ExitStatus == 0;
        if (!Figures_.Ok) {
            Figures_.Failure = "exit status " + std::to_string(Game_.WaitStatus);
        }
        return Figures_.Ok;
    }

    // Plays one question and counts the bytes from the previous verdict (or the start key) to
    // its prompt. answer 0 lets the time run out.
    bool Question(int right, int wrong, char answer) {
        std::size_t from = ScreenFrom_;
        if (!Wait([&] { return QuestionReady(right, wrong); }, StepTimeoutMs, "a question")) {
            return false;
        }
        std::size_t ready = Game_.Chunks.size() - 1;
        Busy_.insert(ready);
        Figures_.ScreenBytes.push_back(static_cast<double>(BytesOf(from, ready)));
        std::size_t ticksBefore = Watch_.Ticks.size();

        const char* verdict = nullptr;
        if (answer == 0) {
            std::int64_t cpu = ProcessCpuNs(Game_.Pid), statCpu = ProcessStatCpuNs(Game_.Pid);
            std::int64_t mainCpu = MainThreadCpuNs(Game_.Pid);
            verdict = "Sorry, no more time!";
            if (!WaitVerdict(verdict, CountdownTimeoutMs)) {
                return false;
            }
            Figures_.CountdownCpuMs.push_back(Ms(ProcessCpuNs(Game_.Pid) - cpu));
            Figures_.CountdownStatCpuMs.push_back(Ms(ProcessStatCpuNs(Game_.Pid) - statCpu));
            Figures_.CountdownMainCpuMs.push_back(Ms(MainThreadCpuNs(Game_.Pid) - mainCpu));
        } else {
            // Answer well inside a second, away from the tick and its sound.
            if (!Wait([&] { return Watch_.Ticks.size() > ticksBefore; }, StepTimeoutMs,
                      "the first tick")) {
                return false;
            }
            PumpFor(Game_, 300);
            std::int64_t sent = SendKeys(Game_, std::string(1, answer));
            if (answer == 'q') {
                return true;  // its echo is cleared at once, often in the same chunk
            }
            Figures_.AnswerKeyMonoNs.push_back(sent);
            if (!Wait(
                    [&] { return ScreenCharAt(Game_, EchoColumn, PromptRow) == char32_t(answer); },
                    StepTimeoutMs, "the answer's echo")) {
                return false;
            }
            Busy_.insert(Game_.Chunks.size() - 1);
            Figures_.KeyEchoMs.push_back(Ms(LastChunk().MonoNs - sent));
            verdict = answer == '1' ? "You are right!" : "Sorry, you are wrong!";
            if (!WaitVerdict(verdict, StepTimeoutMs)) {
                return false;
            }
        }
        return true;
    }

    bool FinalTopTen() {
        if (!Wait([&] { return ScreenContains(Game_, "Press your favorite key to continue"); },
                  StepTimeoutMs, "the final top ten")) {
            return false;
        }
        Figures_.PeakResidentKib = PeakResidentKib(Game_.Pid);
        return true;
    }

    void KeyStartsGame() {
        PumpFor(Game_, 100);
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

    ~Script() { CloseGame(Game_); }

  private:
    bool Wait(const std::function<bool()>& done, int timeoutMs, const char* what) {
        if (PumpUntil(Game_, done, timeoutMs)) {
            return true;
        }
        return Fail(std::string("no ") + what);
    }

    bool Fail(const std::string& why) {
        Figures_.Ok = false;
        Figures_.Failure = why + "; the screen was:\n";
        for (int row = 1; row <= 25 && Game_.Term != nullptr; ++row) {
            Figures_.Failure += "  |" + ScreenRow(Game_, row) + "\n";
        }
        return false;
    }

    bool WaitVerdict(const char* verdict, int timeoutMs) {
        if (!Wait([&] { return ScreenRow(Game_, VerdictRow).find(verdict) != std::string::npos; },
                  timeoutMs, "verdict")) {
            return false;
        }
        Busy_.insert(Game_.Chunks.size() - 1);
        ScreenFrom_ = Game_.Chunks.size();
        return true;
    }

    // The new question is complete: its score line, its prompt, and no count yet.
    bool QuestionReady(int right, int wrong) const {
        std::string score = ScreenRow(Game_, ScoreRow);
        return score.find("RIGHT: " + std::to_string(right) + " ") != std::string::npos &&
               score.find("WRONG: " + std::to_string(wrong)) != std::string::npos &&
               ScreenRow(Game_, PromptRow).find("Enter Answer:") != std::string::npos &&
               ScreenRow(Game_, CountdownRow).find("Seconds") == std::string::npos;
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
