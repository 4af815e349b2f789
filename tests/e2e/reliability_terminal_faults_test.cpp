// Terminal faults: a window resized a hundred times during a question, down below 80x25 and back,
// and the terminal closed under the game at moments other than the start screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/reliability_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The question screen of the default question, by screen row.
const std::pair<int, std::string> QuestionRows[] = {
    {1, "     ╔═════════════════════════════════════════════╗"},
    {2, "     ║           >>>>>>> VORLAX <<<<<<<            ║"},
    {7, "     ╚═════════════════════════════════════════════╝"},
    {8, ""},
    {11, ""},
    {12, "     RIGHT: 0                            WRONG: 0"},
    {13, ""},
    {14, "     QUESTION:"},
    {15, "     What is two plus two?"},
    {16, ""},
    {17, "     <1> Three                           <2> Four"},
    {18, "     <3> Five                            <4> Twenty-two"},
    {19, ""},
    {20, ""},
    {21, "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?"},
};

bool ShowsTheQuestion(const PtyTerminal& terminal) {
    for (const auto& [row, text] : QuestionRows) {
        if (terminal.Row(row) != text) {
            return false;
        }
    }
    return terminal.Row(22).rfind(std::string(22, ' ') + "Seconds remaining ", 0) == 0;
}

TEST(ReliabilityTerminalFaultsTest, AHundredResizesDuringAQuestion) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    const std::pair<int, int> sizes[] = {{79, 25}, {80, 24},  {60, 20}, {120, 40}, {40, 10},
                                         {80, 25}, {200, 60}, {20, 5},  {81, 26},  {46, 25}};
    for (int i = 0; i < 100; ++i) {
        auto [columns, rows] = sizes[i % 10];
        terminal.Resize(columns, rows);
        if (i % 10 == 2) {
            // Smaller than the game's screen: the notice instead of a garbled game.
            ASSERT_TRUE(
                terminal.WaitFor([&] { return terminal.Row(1).rfind(TooSmallNotice, 0) == 0; }, 5s))
                << "resize " << i << " to " << columns << "x" << rows << "\n"
                << terminal.Dump();
        } else {
            terminal.Pump(2ms);
        }
    }
    terminal.Resize(80, 25);
    ASSERT_TRUE(terminal.WaitFor([&] { return ShowsTheQuestion(terminal); }, 5s))
        << terminal.Dump();
    EXPECT_FALSE(terminal.ScreenContains(TooSmallNotice));
    ASSERT_TRUE(terminal.WaitFor(
        [&] { return terminal.CursorColumn() == 53 && terminal.CursorRow() == 21; }, 5s))
        << "cursor at " << terminal.CursorColumn() << "," << terminal.CursorRow();

    // The game takes the answer as if nothing had happened.
    terminal.Send("2");
    ASSERT_TRUE(terminal.WaitForText("You are right!")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(23), std::string(23, ' ') + "You are right!");
}

// Closes the terminal and follows the process to its end: it must end within the limit, and
// the CPU time it spends from the hang-up on stays small (it does not spin).
void ExpectPromptEndAfterHangUp(PtyTerminal& terminal, const std::string& when,
                                std::chrono::milliseconds limit = 1500ms) {
    pid_t pid = terminal.Pid();
    long ticksBefore = CpuTicksOf(pid);
    ASSERT_GE(ticksBefore, 0) << when;
    Clock::time_point closed = Clock::now();
    terminal.HangUp();
    long ticks = ticksBefore;
    char state = ProcessState(pid);
    while (state != 'Z' && state != '\0' && Clock::now() - closed < limit) {
        ticks = std::max(ticks, CpuTicksOf(pid));
        std::this_thread::sleep_for(5ms);
        state = ProcessState(pid);
    }
    ticks = std::max(ticks, CpuTicksOf(pid));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    EXPECT_TRUE(state == 'Z' || state == '\0')
        << when << ": still running " << took.count() << " ms after the hang-up";
    // A third of the time allowed (room for a leak checker's work at exit): a spinning process
    // would use all of it.
    long allowedTicks = ::sysconf(_SC_CLK_TCK) * limit.count() / 3'000;
    EXPECT_LE(ticks - ticksBefore, allowedTicks) << when << ": CPU ticks after the hang-up";
    std::optional<PtyExit> exit = terminal.WaitForExit(2s);
    ASSERT_TRUE(exit.has_value()) << when;
    EXPECT_FALSE(exit->Exited && exit->Status == 0) << when << ": a hang-up is no orderly end";
}

TEST(ReliabilityTerminalFaultsTest, TerminalClosedDuringTheCountdown) {
    GameAtQuestion game;
    ASSERT_TRUE(game.Terminal->WaitForText("Seconds remaining")) << game.Terminal->Dump();
    ExpectPromptEndAfterHangUp(*game.Terminal, "during the countdown");
}

TEST(ReliabilityTerminalFaultsTest, TerminalClosedDuringASound) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    terminal.Send("3");
    ASSERT_TRUE(terminal.WaitForText("Sorry, you are wrong!")) << terminal.Dump();
    ExpectPromptEndAfterHangUp(terminal, "during the wrong-answer sweep");
}

TEST(ReliabilityTerminalFaultsTest, TerminalClosedDuringNameEntry) {
    TempFolder folder;
    PtyTerminal terminal({HelperBinary, "end-of-game", "20", "0"}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText("Please enter you first & last name:")) << terminal.Dump();
    terminal.Send("Ada");
    ASSERT_TRUE(terminal.WaitForText("Ada")) << terminal.Dump();
    ExpectPromptEndAfterHangUp(terminal, "during name entry");
    EXPECT_EQ(folder.Read("VORLAX.TOP"), "") << "nothing saved";
}

// The game started with the hang-up signal blocked (a launcher may pass such a mask on): the
// closed terminal itself must end it.
int GameWithHangUpBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    char* argv[] = {const_cast<char*>(GameBinary), nullptr};
    ::execv(GameBinary, argv);
    return 127;
}

TEST(ReliabilityTerminalFaultsTest, TerminalClosedWithTheHangUpSignalBlocked) {
    {
        GameAtQuestion game(GameWithHangUpBlocked);
        ASSERT_TRUE(game.Terminal->WaitForText("Seconds remaining")) << game.Terminal->Dump();
        ExpectPromptEndAfterHangUp(*game.Terminal, "SIGHUP blocked, during the countdown");
    }
    {
        TempFolder folder;
        folder.Write("VORLAX.DAT", QuestionFileBytes(1));
        PtyTerminal terminal(GameWithHangUpBlocked, InFolder(folder.Path()));
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
        ExpectPromptEndAfterHangUp(terminal, "SIGHUP blocked, at the start screen");
    }
}

// Stopped from outside and continued later, as job control does; meanwhile a shell had the
// terminal and put its own modes back. The game takes its modes again and redraws its screen.
TEST(ReliabilityTerminalFaultsTest, StoppedAndContinuedTheGameTakesItsTerminalBack) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    auto count = [&terminal] { return SecondsRemaining(terminal.Row(22)); };
    ASSERT_TRUE(terminal.WaitFor([&] { return count() == 9; }, 3s)) << terminal.Dump();
    terminal.Signal(SIGSTOP);
    ASSERT_TRUE(terminal.WaitFor([&] { return ProcessState(terminal.Pid()) == 'T'; }, 5s));
    int slave = ::open(("/proc/" + std::to_string(terminal.Pid()) + "/fd/0").c_str(),
                       O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios shell = terminal.Modes();
    shell.c_lflag |= ICANON | ECHO | ISIG;
    shell.c_iflag |= ICRNL;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &shell), 0);
    const char wipe[] = "\x1b[H\x1b[2Juser@host:~$ ";  // the shell's own output meanwhile
    ASSERT_GT(::write(slave, wipe, sizeof wipe - 1), 0);
    ::close(slave);
    ASSERT_TRUE(terminal.WaitForText("user@host:~$")) << terminal.Dump();
    ASSERT_TRUE(terminal.WaitForQuiet());
    ASSERT_FALSE(terminal.ScreenContains("QUESTION:"));
    terminal.Pump(3s);

    terminal.Signal(SIGCONT);
    ASSERT_TRUE(terminal.WaitFor([&] { return ShowsTheQuestion(terminal); }, 5s))
        << terminal.Dump();
    // A stop the game cannot see coming (SIGSTOP) is left out of its clock from the wait it
    // broke: the count stands where it was.
    EXPECT_GE(count(), 8) << terminal.Dump();
    termios modes = terminal.Modes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << "the game's raw modes are back";
    terminal.Send("2");  // a single key, no Enter: it only arrives in raw mode
    ASSERT_TRUE(terminal.WaitForText("You are right!")) << terminal.Dump();
}

}  // namespace
