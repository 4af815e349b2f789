// Terminating signals at every kind of moment of a game (the countdown, a verdict's sound, the name
// prompt, a save in progress) give the terminal back and leave no half-done save behind; SIGKILL
// in the middle of saves leaves the old ranking or the new one, whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "e2e/reliability_support.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

std::string Name(int signalNumber) {
    return strsignal(signalNumber);
}

// The program ended by the signal itself, soon, with the terminal given back and no temporary
// file of a save left in folder.
void ExpectEndedBy(PtyTerminal& terminal, int signalNumber, const TempFolder& folder,
                   const std::string& when, std::chrono::milliseconds within = 2s) {
    std::string what = Name(signalNumber) + " " + when;
    Clock::time_point sent = Clock::now();
    std::optional<PtyExit> exit = terminal.WaitForExit(within);
    ASSERT_TRUE(exit.has_value()) << what << ": still running\n" << terminal.Dump();
    EXPECT_LT(Clock::now() - sent, within) << what;
    EXPECT_FALSE(exit->Exited) << what << ": exited with " << exit->Status;
    EXPECT_EQ(exit->Signal, signalNumber) << what;
    ExpectTerminalGivenBack(terminal, what);
    EXPECT_EQ(SaveLeftovers(folder.Path()), std::vector<std::string>{}) << what;
}

TEST(ReliabilitySignalsTest, DuringTheCountdown) {
    for (int signalNumber : TerminatingSignals) {
        GameAtQuestion game;
        PtyTerminal& terminal = *game.Terminal;
        ASSERT_TRUE(terminal.WaitForText("Seconds remaining")) << terminal.Dump();
        terminal.Signal(signalNumber);
        ExpectEndedBy(terminal, signalNumber, game.Folder, "during the countdown");
        EXPECT_TRUE(terminal.ScreenContains("What is two plus two?")) << terminal.Dump();
    }
}

TEST(ReliabilitySignalsTest, DuringTheSoundOfAVerdict) {
    const struct {
        const char* Key;
        const char* Verdict;
    } verdicts[] = {{"2", "You are right!"}, {"3", "Sorry, you are wrong!"}};
    for (const auto& verdict : verdicts) {
        for (int signalNumber : TerminatingSignals) {
            GameAtQuestion game;
            PtyTerminal& terminal = *game.Terminal;
            terminal.Send(verdict.Key);
            ASSERT_TRUE(terminal.WaitForText(verdict.Verdict)) << terminal.Dump();
            // The sound is playing: the cursor is hidden until it ends.
            ASSERT_TRUE(terminal.WaitFor([&] { return !terminal.CursorVisible(); }, 500ms));
            terminal.Signal(signalNumber);
            ExpectEndedBy(terminal, signalNumber, game.Folder,
                          std::string("during the sound after ") + verdict.Verdict);
            EXPECT_TRUE(terminal.ScreenContains(verdict.Verdict)) << terminal.Dump();
        }
    }
}

// The end of a twenty-answer game, all right, from its start screen on (the helper skips the
// questions); the ranking file starts as old.
struct EndOfGame {
    TempFolder Folder;
    std::string OldRanking;
    std::unique_ptr<PtyTerminal> Terminal;

    explicit EndOfGame(std::vector<std::string> helperOptions = {}) {
        OldRanking = RankingBytes(RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 0}, "OLD"));
        Folder.Write("VORLAX.TOP", OldRanking);
        std::vector<std::string> argv = {HelperBinary, "end-of-game", "20", "0"};
        argv.insert(argv.end(), helperOptions.begin(), helperOptions.end());
        Terminal = std::make_unique<PtyTerminal>(argv, InFolder(Folder.Path()));
        EXPECT_TRUE(Terminal->WaitForText(StartPrompt)) << Terminal->Dump();
        Terminal->Send(" ");
        EXPECT_TRUE(Terminal->WaitForText(NamePrompt)) << Terminal->Dump();
    }

    std::string NewRanking() const {
        std::vector<std::string> lines =
            RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 0}, "OLD");
        lines.insert(lines.begin(), RankingLines({100}, "ADA LOVELACE")[0]);
        lines.pop_back();
        return RankingBytes(lines);
    }
};

TEST(ReliabilitySignalsTest, DuringNameEntryNothingIsSaved) {
    for (int signalNumber : TerminatingSignals) {
        EndOfGame game;
        PtyTerminal& terminal = *game.Terminal;
        terminal.Send("Ada Love");
        ASSERT_TRUE(terminal.WaitForText("Ada Love")) << terminal.Dump();
        terminal.Signal(signalNumber);
        ExpectEndedBy(terminal, signalNumber, game.Folder, "during name entry");
        EXPECT_EQ(game.Folder.Read("VORLAX.TOP"), game.OldRanking) << Name(signalNumber);
    }
}

TEST(ReliabilitySignalsTest, DuringASaveTheSaveIsFinishedFirst) {
    for (int signalNumber : TerminatingSignals) {
        // The ranking goes out in one write, which takes 400 ms.
        EndOfGame game({"slow-writes", "400"});
        PtyTerminal& terminal = *game.Terminal;
        terminal.Send("Ada Lovelace\r");
        Clock::time_point end = Clock::now() + 3s;
        while (SaveLeftovers(game.Folder.Path()).empty() && Clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(SaveLeftovers(game.Folder.Path()).empty()) << "the save never started";
        terminal.Signal(signalNumber);
        ExpectEndedBy(terminal, signalNumber, game.Folder, "during a save", 3s);
        EXPECT_EQ(game.Folder.Read("VORLAX.TOP"), game.NewRanking()) << Name(signalNumber);
    }
}

TEST(ReliabilitySignalsTest, RightAfterEnterTheRankingIsOldOrNewAndWhole) {
    std::mt19937 random(20240229);
    int newSeen = 0, oldSeen = 0;
    for (int run = 0; run < 30; ++run) {
        int signalNumber = TerminatingSignals[run % 3];
        EndOfGame game;
        PtyTerminal& terminal = *game.Terminal;
        terminal.Send("Ada Lovelace\r");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        terminal.Signal(signalNumber);
        std::string when = "right after Enter, run " + std::to_string(run);
        ExpectEndedBy(terminal, signalNumber, game.Folder, when);
        std::string ranking = game.Folder.Read("VORLAX.TOP");
        if (ranking == game.NewRanking()) {
            ++newSeen;
        } else {
            EXPECT_EQ(ranking, game.OldRanking) << when;
            ++oldSeen;
        }
    }
    std::cout << "rankings after the signal: " << oldSeen << " old, " << newSeen << " new\n";
}

// The helper saving new lines of NAME into VORLAX.TOP again and again, killed at a random moment.
struct SaveLoop {
    pid_t Pid = -1;

    SaveLoop(const TempFolder& folder, const char* name) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        std::string helper = HelperBinary;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(ready[1], STDOUT_FILENO);
            ::close(ready[0]);
            ::close(ready[1]);
            if (::chdir(folder.Path().c_str()) != 0) {
                ::_exit(126);
            }
            ::execl(helper.c_str(), helper.c_str(), "save-loop", name, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Pid = pid;
        ::close(ready[1]);
        char byte = 0;
        ssize_t n;
        do {
            n = ::read(ready[0], &byte, 1);
        } while (n < 0 && errno == EINTR);
        ::close(ready[0]);
        EXPECT_EQ(byte, 'R') << "the helper did not finish its first save";
    }

    int Kill() {
        ::kill(Pid, SIGKILL);
        int status = 0;
        ::waitpid(Pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
};

// Empty when bytes are a whole ranking as the game writes it: ten CR LF lines of the game's shape
// (a percentage, "% ", dots and one of names), best first; else what is wrong.
std::string WholeRankingProblem(const std::string& bytes, const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            return "a line without its end at byte " + std::to_string(at);
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() != TopTenPlaces) {
        return std::to_string(lines.size()) + " lines";
    }
    int last = 101;
    for (const std::string& line : lines) {
        bool known = false;
        for (const std::string& name : names) {
            for (int percent = 0; percent <= 100 && !known; ++percent) {
                known = RankingLines({percent}, name)[0] == line;
            }
        }
        int percent = PercentFromEntry(line);
        if (!known || percent > last) {
            return "line \"" + line + "\" out of place or not the game's";
        }
        last = percent;
    }
    return "";
}

TEST(ReliabilitySignalsTest, KilledDuringConcurrentSavesTheRankingIsAlwaysWhole) {
    TempFolder folder;
    const std::vector<std::string> names = {"OLD TIMER", "FIRST", "SECOND", "THIRD"};
    const std::string old =
        RankingBytes(RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, "OLD TIMER"));
    std::mt19937 random(7);
    int changed = 0, leftovers = 0;
    for (int run = 0; run < 100; ++run) {
        folder.Write("VORLAX.TOP", old);
        std::vector<std::unique_ptr<SaveLoop>> savers;
        for (int i = 1; i <= 3; ++i) {
            savers.push_back(
                std::make_unique<SaveLoop>(folder, names[static_cast<std::size_t>(i)].c_str()));
        }
        for (auto& saver : savers) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            ASSERT_EQ(saver->Kill(), SIGKILL) << "run " << run;
        }
        std::string bytes = folder.Read("VORLAX.TOP");
        ASSERT_EQ(WholeRankingProblem(bytes, names), "") << "run " << run;
        changed += bytes != old;
        // The game's own reader takes it as the ten lines it was.
        ResetTopTenTable();
        AssignTopTenFile((folder.Path() + "/VORLAX.TOP").c_str());
        ASSERT_TRUE(ReadTopTenFile()) << "run " << run;
        for (int i = 1; i <= TopTenPlaces; ++i) {
            ASSERT_EQ(std::string(TopTenTable.Entries[i].View()) + "\r\n",
                      bytes.substr(static_cast<std::size_t>(i - 1) * 40, 40))
                << "run " << run << " place " << i;
        }
        // A kill cannot be cleaned up after; the unfinished temporary file is all it leaves.
        for (const std::string& name : SaveLeftovers(folder.Path())) {
            ++leftovers;
            std::remove((folder.Path() + "/" + name).c_str());
        }
    }
    AssignTopTenFile(TopTenFileName);
    std::cout << "after 100 runs of three killed savers: " << changed << " rankings changed, "
              << leftovers << " unfinished temporary files\n";
    EXPECT_GT(changed, 0);
}

}  // namespace
