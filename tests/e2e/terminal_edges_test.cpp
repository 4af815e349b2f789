// The game at the edges players meet: terminals too small or huge, keypads and Alt keys, every
// signal that would end it, floods of keys, terminals without an alternate screen, bad TERM values.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "e2e/reliability_support.h"

namespace {

using namespace std::chrono_literals;

// Sets the size of the program's terminal without the emulator following (it stays 80x25).
void SetTerminalSize(pid_t pid, int columns, int rows) {
    int fd = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    EXPECT_EQ(::ioctl(fd, TIOCSWINSZ, &size), 0) << std::strerror(errno);
    ::close(fd);
}

// The highest count of right answers that the score line showed.
int MostRightAnswersShown(const std::string& output) {
    int most = 0;
    static const std::regex right("RIGHT: ([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), right);
         it != std::sregex_iterator(); ++it) {
        most = std::max(most, std::stoi((*it)[1]));
    }
    return most;
}

TEST(TerminalEdgesTest, ASmallTerminalStopsTheCountdownAndCountsNothing) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    ASSERT_TRUE(terminal.WaitFor([&] { return SecondsRemaining(terminal) == 9; }, 3s))
        << terminal.Dump();
    terminal.Resize(80, 24);
    ASSERT_TRUE(terminal.WaitForText(TooSmallNotice)) << terminal.Dump();
    terminal.Pump(4s);  // the whole countdown would be nearly over
    EXPECT_TRUE(terminal.ScreenContains(TooSmallNotice)) << terminal.Dump();
    terminal.Resize(80, 25);
    // The repaint may reach the terminal in pieces: wait for the countdown row before reading it.
    ASSERT_TRUE(terminal.WaitFor([&] { return SecondsRemaining(terminal) >= 0; }))
        << terminal.Dump();
    EXPECT_GE(SecondsRemaining(terminal), 8) << "the count went on behind the notice";
    EXPECT_TRUE(terminal.ScreenContains("WRONG: 0")) << terminal.Dump();

    // A key typed behind the notice waits for the screen to come back.
    terminal.Resize(80, 24);
    ASSERT_TRUE(terminal.WaitForText(TooSmallNotice)) << terminal.Dump();
    terminal.Send("2");
    terminal.Pump(1500ms);
    EXPECT_TRUE(terminal.ScreenContains(TooSmallNotice)) << "the key was taken behind the notice";
    terminal.Resize(80, 25);
    ASSERT_TRUE(terminal.WaitForText("RIGHT: 1")) << terminal.Dump();
    // The rest of the score line may come in a later piece of the repaint.
    EXPECT_TRUE(terminal.WaitForText("WRONG: 0")) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "after the pauses");
}

TEST(TerminalEdgesTest, NarrowAndHugeTerminals) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    terminal.Resize(40, 20);
    ASSERT_TRUE(terminal.WaitFor([&] {
        return terminal.Row(1) == "Please enlarge the terminal to at least" &&
               terminal.Row(2) == "80x25";
    })) << terminal.Dump();
    terminal.Resize(80, 25);
    ASSERT_TRUE(terminal.WaitForText("Enter Answer:")) << terminal.Dump();

    long before = StatusKilobytes(terminal.Pid(), "VmRSS");
    for (auto [columns, rows] : {std::pair{80, 32768}, std::pair{32768, 80},
                                 std::pair{20000, 20000}, std::pair{65535, 65535}}) {
        SetTerminalSize(terminal.Pid(), columns, rows);
        terminal.Pump(500ms);
        std::string size = std::to_string(columns) + "x" + std::to_string(rows);
        ASSERT_FALSE(terminal.WaitForExit(0ms).has_value()) << "ended at " << size;
        long now = StatusKilobytes(terminal.Pid(), "VmRSS");
        EXPECT_LT(now - before, 16 * 1024) << "memory at " << size << ": " << now << " kB";
    }
    terminal.Resize(80, 25);
    ASSERT_TRUE(terminal.WaitForText("Enter Answer:")) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "after huge sizes");
}

// The game draws only its 80x25, and so curses is told no more: the peak memory at a question is
// that of an 80x25 terminal however large the window.
TEST(TerminalEdgesTest, MemoryIsTheSameAt80x25AndAt2000x2000) {
    long peak[2] = {0, 0};
    const std::pair<int, int> sizes[2] = {{80, 25}, {2000, 2000}};
    for (int i = 0; i < 2; ++i) {
        auto [columns, rows] = sizes[i];
        TempFolder folder;
        folder.Write("VORLAX.DAT", QuestionFileBytes(1));
        std::string command = "stty cols " + std::to_string(columns) + " rows " +
                              std::to_string(rows) + " && exec '" + std::string(GameBinary) + "'";
        PtyTerminal terminal({"/bin/sh", "-c", command}, InFolder(folder.Path()));
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
        terminal.Send(" ");
        ASSERT_TRUE(terminal.WaitForText("Seconds remaining")) << terminal.Dump();
        ASSERT_TRUE(terminal.WaitForText("Seconds remaining 9", 3s)) << terminal.Dump();
        peak[i] = StatusKilobytes(terminal.Pid(), "VmHWM");
        ASSERT_GT(peak[i], 0);
        terminal.Send("q");
        ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << terminal.Dump();
        terminal.Send("x");
        ASSERT_TRUE(terminal.WaitForExit());
    }
    // Allocators and the sound device's start vary by some tens of kilobytes between runs;
    // curses's screens for a larger window would add megabytes.
    EXPECT_LT(std::abs(peak[1] - peak[0]), 512)
        << "peak at 80x25: " << peak[0] << " kB, at 2000x2000: " << peak[1] << " kB";
}

TEST(TerminalEdgesTest, AGameStartsOnAHugeTerminal) {
    TempFolder folder;
    std::string command =
        "stty rows 65535 cols 65535 && exec '" + std::string(GameBinary) + "' --dir .";
    PtyTerminal terminal({"/bin/sh", "-c", command}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText("VORLAX data file not found!")) << terminal.Dump();
    std::optional<PtyExit> exit = terminal.WaitForExit();
    ASSERT_TRUE(exit && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);
    EXPECT_EQ(terminal.Output().find("unknown terminal type"), std::string::npos);
}

TEST(TerminalEdgesTest, KeypadKeysAnswerAndAltKeysAreNoAnswers) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    // Alt-Q, Alt-2 and Alt-1 are keys without a character: neither a quit nor an answer.
    terminal.Send("\x1bq");
    terminal.Pump(100ms);
    terminal.Send(
        "\x1b"
        "2");
    terminal.Pump(100ms);
    terminal.Send(
        "\x1b"
        "1");
    terminal.Pump(300ms);
    EXPECT_TRUE(terminal.ScreenContains("RIGHT: 0")) << terminal.Dump();
    EXPECT_FALSE(terminal.ScreenContains("right!")) << terminal.Dump();
    EXPECT_FALSE(terminal.WaitForExit(0ms).has_value());
    terminal.Send("\x1bOr");  // keypad 2
    ASSERT_TRUE(terminal.WaitForText("RIGHT: 1", 5s)) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "after keypad and Alt keys");
}

TEST(TerminalEdgesTest, KeypadEnterEndsTheNameEntry) {
    TempFolder folder;
    folder.Write("VORLAX.DAT", QuestionFileBytes(1));
    PtyTerminal terminal({GameBinary}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    for (int i = 1; i <= 20; ++i) {
        terminal.Send("\x1bOrx");  // keypad 2, and a key for the verdict to swallow
        ASSERT_TRUE(terminal.WaitForText("RIGHT: " + std::to_string(i), 10s)) << terminal.Dump();
    }
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText("Please enter you first & last name:")) << terminal.Dump();
    terminal.Send("Ada\x1bOM");
    ASSERT_TRUE(terminal.WaitForText("Press your favorite key to continue")) << terminal.Dump();
    terminal.Send("\x1bOM");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);
    EXPECT_EQ(folder.Read("VORLAX.TOP").substr(0, 38), "100% ..............................ADA");
}

TEST(TerminalEdgesTest, EverySignalThatWouldEndTheGameGivesTheTerminalBack) {
    for (int signalNumber : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP,
                             SIGSYS, SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT, SIGINT}) {
        GameAtQuestion game;
        PtyTerminal& terminal = *game.Terminal;
        std::string what = strsignal(signalNumber);
        terminal.Signal(signalNumber);
        std::optional<PtyExit> exit = terminal.WaitForExit(3s);
        ASSERT_TRUE(exit.has_value()) << what << ": still running";
        EXPECT_FALSE(exit->Exited) << what << ": exited with " << exit->Status;
        EXPECT_EQ(exit->Signal, signalNumber) << what;
        ExpectTerminalGivenBack(terminal, what);
        EXPECT_TRUE(terminal.ScreenContains("What is two plus two?")) << what << terminal.Dump();
    }
}

TEST(TerminalEdgesTest, AFileSizeLimitNeitherStopsTheStartNorEndsTheGame) {
    TempFolder folder;
    folder.Write("VORLAX.DAT", QuestionFileBytes(3));
    std::string command = "ulimit -f 1000 && exec '" + std::string(GameBinary) + "'";
    PtyTerminal terminal({"/bin/sh", "-c", command}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Signal(SIGXFSZ);
    terminal.Pump(300ms);
    ASSERT_FALSE(terminal.WaitForExit(0ms).has_value()) << "SIGXFSZ ended the game";
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText("Enter Answer:")) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "under a file-size limit");
}

TEST(TerminalEdgesTest, APasteOfTenThousandKeysIsCutToTheKeyboardBuffer) {
    GameAtQuestion game;
    PtyTerminal& terminal = *game.Terminal;
    std::string chunk(500, '2');
    for (int i = 0; i < 20; ++i) {
        terminal.Send(chunk);
        terminal.Pump(10ms);
    }
    // Q once a second until the game takes it: it finds room once the buffer has drained.
    std::optional<PtyExit> exit;
    for (int second = 0; second < 60 && !exit; ++second) {
        terminal.Send("q");
        exit = terminal.WaitForExit(1s);
        if (!exit && terminal.ScreenContains("Press your favorite key to continue")) {
            terminal.Send("x");
        }
    }
    ASSERT_TRUE(exit && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);
    int answered = MostRightAnswersShown(terminal.Output());
    EXPECT_GE(answered, 1);
    EXPECT_LE(answered, 16) << "more keys were kept than the keyboard holds";
}

TEST(TerminalEdgesTest, WithoutAnAlternateScreenTheCursorStaysWhereTheGameLeftIt) {
    for (const char* term : {"linux", "vt100", "vt220", "ansi"}) {
        TempFolder folder;
        PtyOptions options = InFolder(folder.Path());
        options.Term = term;
        PtyTerminal terminal({GameBinary, "--dir", folder.Path()}, options);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit && exit->Exited) << term << "\n" << terminal.Dump();
        EXPECT_EQ(exit->Status, 0) << term;
        EXPECT_TRUE(terminal.ScreenContains("VORLAX data file not found!")) << term;
        EXPECT_EQ(terminal.CursorRow(), 10) << term << ": the prompt comes under the box";
        EXPECT_EQ(terminal.CursorColumn(), 1) << term;
        ExpectTerminalGivenBack(terminal, term);
    }
}

TEST(TerminalEdgesTest, AnUnknownTerminalTypeIsNamedWithItsControlCharactersEscaped) {
    TempFolder folder;
    PtyOptions options = InFolder(folder.Path());
    options.Term = "evil\x1b]2;owned\x07\x1b[2J";
    PtyTerminal terminal({GameBinary, "--dir", folder.Path()}, options);
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 1);
    const std::string& output = terminal.Output();
    EXPECT_NE(output.find("unknown terminal type 'evil\\x1B]2;owned\\x07\\x1B[2J' (TERM)"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
    EXPECT_EQ(output.find('\x07'), std::string::npos) << "a control byte reached the terminal";
}

}  // namespace
