// The game ended from outside while it waits at its start screen: a terminating signal, or the
// terminal closed under it. The terminal is given back in every case.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/running_game.h"
#include "support/temp_folder.h"
#include "support/terminal_given_back.h"

namespace {

using namespace std::chrono_literals;

TEST(SignalsAndHangUpTest, ATerminatingSignalRestoresTheTerminalAndEndsTheGameByThatSignal) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        RunningGame game;
        PtyTerminal& terminal = *game.Terminal;
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << strsignal(signalNumber) << "\n"
                                                       << terminal.Dump();
        ASSERT_TRUE(terminal.OnAlternateScreen());
        terminal.Signal(signalNumber);
        std::optional<PtyExit> exit = terminal.WaitForExit(3s);
        ASSERT_TRUE(exit.has_value()) << strsignal(signalNumber);
        EXPECT_FALSE(exit->Exited) << strsignal(signalNumber) << " status " << exit->Status;
        EXPECT_EQ(exit->Signal, signalNumber);
        ExpectTerminalGivenBack(terminal, strsignal(signalNumber));
        // The screen the game was showing stays readable.
        EXPECT_TRUE(terminal.ScreenContains(StartPrompt)) << strsignal(signalNumber) << "\n"
                                                          << terminal.Dump();
    }
}

TEST(SignalsAndHangUpTest, AClosedTerminalEndsTheGamePromptly) {
    RunningGame game;
    PtyTerminal& terminal = *game.Terminal;
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.HangUp();
    std::optional<PtyExit> exit = terminal.WaitForExit(3s);
    ASSERT_TRUE(exit.has_value()) << "still running after the terminal closed";
    EXPECT_FALSE(exit->Exited && exit->Status == 0) << "a hang-up is no orderly end";
}

TEST(SignalsAndHangUpTest, QuittingAtTheStartLeavesTheClosingScreenAboveThePrompt) {
    RunningGame game;
    PtyTerminal& terminal = *game.Terminal;
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit(3s);
    ASSERT_TRUE(exit && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);
    EXPECT_FALSE(terminal.OnAlternateScreen());
    EXPECT_TRUE(terminal.ScreenContains("Thank you for playing!")) << terminal.Dump();
    EXPECT_TRUE(terminal.ScreenContains("Come back soon.")) << terminal.Dump();
    EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0u);
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_EQ(terminal.CursorColumn(), 1) << "the prompt starts a line of its own";
    EXPECT_GT(terminal.CursorRow(), 17);
}

TEST(SignalsAndHangUpTest, CtrlCIsAKeyNotASignal) {
    RunningGame game;
    PtyTerminal& terminal = *game.Terminal;
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    // The game turns its break check off: Ctrl-C is only a key, and starts the game like any.
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitFor([&] { return !terminal.ScreenContains(StartPrompt); }, 3s))
        << terminal.Dump();
    EXPECT_FALSE(terminal.WaitForExit(200ms).has_value());
}

}  // namespace
