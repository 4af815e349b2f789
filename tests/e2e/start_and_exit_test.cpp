// The game as a user starts it: in a terminal, without one, or with a terminal type that does not
// exist; and what the terminal looks like once it has ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_folder.h"
#include "support/terminal_given_back.h"

namespace {

using namespace std::chrono_literals;

// The box as the user reads it, in Unicode.
const std::vector<std::string> MissingDataBox = {
    "╔════════════════════════════════════════════╗",
    "║         VORLAX data file not found!        ║",
    "║                                            ║",
    "║  If you have accidently erased VORLAX.DAT  ║",
    "║  or need a new copy for whatever reason,   ║",
    "║  get the package or vorlax-questions build ║",
    "║                                            ║",
    "║                  Halting!                  ║",
    "╚════════════════════════════════════════════╝",
};
constexpr int BoxColumns = 46;
// The PC's colours as xterm-256color shows them: the 256-colour palette's nearest entries.
constexpr int White = 231;
constexpr int Red = 124;
constexpr int Grey = 248;
constexpr int Black = 16;

TEST(StartAndExitTest, WithoutTheDataFileTheBoxStaysOnScreenAfterTheGameEnds) {
    TempFolder folder;
    PtyOptions options;
    options.WorkingDirectory = folder.Path();
    PtyTerminal terminal({VORLAX_BINARY, "--dir", folder.Path()}, options);
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value()) << terminal.Dump();
    EXPECT_TRUE(exit->Exited);
    EXPECT_EQ(exit->Status, 0);

    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(terminal.Row(row), MissingDataBox[static_cast<std::size_t>(row - 1)])
            << "row " << row;
        for (int column = 1; column <= BoxColumns; ++column) {
            PtyCell cell = terminal.CellAt(column, row);
            ASSERT_EQ(cell.Foreground, White) << "column " << column << " row " << row;
            ASSERT_EQ(cell.Background, Red) << "column " << column << " row " << row;
            ASSERT_FALSE(cell.Blink);
        }
    }
    // Every cell is printed again in its colours, the blanks beside and below the box too.
    for (int row = 1; row <= 25; ++row) {
        for (int column = row <= 9 ? BoxColumns + 1 : 1; column <= 80; ++column) {
            PtyCell cell = terminal.CellAt(column, row);
            ASSERT_EQ(cell.Background, Black) << "column " << column << " row " << row;
            ASSERT_EQ(cell.Foreground, Grey) << "column " << column << " row " << row;
        }
    }
    // The shell prompt comes right below the box.
    EXPECT_EQ(terminal.CursorRow(), 10);
    EXPECT_EQ(terminal.CursorColumn(), 1);
    for (int row = 10; row <= 25; ++row) {
        EXPECT_EQ(terminal.Row(row), "") << "row " << row;
    }
    ExpectTerminalGivenBack(terminal, "after the box");
    // The program drew on the alternate screen while it ran.
    EXPECT_NE(terminal.Output().find("\x1b[?1049h"), std::string::npos);
}

TEST(StartAndExitTest, OnOtherTerminalTypesTheBoxStaysVisibleToo) {
    // With and without an alternate screen, with 8 colours or none.
    for (const char* term : {"xterm", "screen", "tmux-256color", "linux", "vt100"}) {
        TempFolder folder;
        PtyOptions options;
        options.WorkingDirectory = folder.Path();
        options.Term = term;
        PtyTerminal terminal({VORLAX_BINARY, "--dir", folder.Path()}, options);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit && exit->Exited) << term;
        EXPECT_EQ(exit->Status, 0) << term;
        for (int row = 1; row <= 9; ++row) {
            EXPECT_EQ(terminal.Row(row), MissingDataBox[static_cast<std::size_t>(row - 1)])
                << term << " row " << row;
        }
        // Bright white as bold with 8 colours, the PC's own white with 256.
        EXPECT_TRUE(terminal.CellAt(2, 2).Bold || terminal.CellAt(2, 2).Foreground == White)
            << term;
        ExpectTerminalGivenBack(terminal, std::string("TERM=") + term);
    }
}

TEST(StartAndExitTest, WithoutATerminalTheGameSaysWhyInOneLine) {
    TempFolder folder;
    DetachedRun run = RunDetached({VORLAX_BINARY, "--dir", folder.Path()},
                                  {"TERM=xterm-256color", "LANG=C.UTF-8"}, folder.Path());
    EXPECT_TRUE(run.Exit.Exited);
    EXPECT_EQ(run.Exit.Status, 1);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_EQ(run.Stderr, "vorlax: standard input and output must be a terminal\n");
    EXPECT_FALSE(folder.Exists("VORLAX.TOP"));
}

TEST(StartAndExitTest, AnUnusableTerminalTypeIsRefusedWithOneClearLine) {
    struct Case {
        std::string Term;
        std::string Line;
    };
    const Case cases[] = {
        {"nonexistent-term", "vorlax: unknown terminal type 'nonexistent-term' (TERM)"},
        {"", "vorlax: TERM is not set: cannot tell what terminal this is"},
        {"dumb", "vorlax: terminal type 'dumb' cannot place the cursor (TERM)"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        PtyOptions options;
        options.WorkingDirectory = folder.Path();
        options.Environment = {"TERM=" + c.Term, "LANG=C.UTF-8"};
        PtyTerminal terminal({VORLAX_BINARY, "--dir", folder.Path()}, options);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << "TERM=" << c.Term;
        EXPECT_TRUE(exit->Exited) << "TERM=" << c.Term;
        EXPECT_EQ(exit->Status, 1) << "TERM=" << c.Term;
        // Nothing but the line: no escape sequence reached the terminal.
        EXPECT_EQ(terminal.Output(), c.Line + "\r\n") << "TERM=" << c.Term;
        EXPECT_NE(terminal.Modes().c_lflag & ICANON, 0u) << "TERM=" << c.Term;
        EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0u) << "TERM=" << c.Term;
    }
}

}  // namespace
