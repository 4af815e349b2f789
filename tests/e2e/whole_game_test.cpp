// The real game in an 80x25 terminal, played as a player would: the banner and the start screen,
// one question, and a whole game into the top ten that ends on the closing screen.

#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// The PC's colours as xterm-256color shows them: the 256-colour palette's nearest entries.
constexpr int White = 231;
constexpr int Blue = 19;
constexpr int Grey = 248;

// One question, its right answer 2, so every game is the same.
void WriteQuestionFile(const TempFolder& folder) {
    folder.Write("VORLAX.DAT", RecordBytes({}));
}

TEST(WholeGameTest, TitleBannerAndStartScreen) {
    TempFolder folder;
    WriteQuestionFile(folder);
    PtyTerminal terminal({VORLAX_BINARY}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText("Press any key to start game or <Q>uit")) << terminal.Dump();

    EXPECT_EQ(terminal.Row(1), "     ╔═════════════════════════════════════════════╗");
    EXPECT_EQ(terminal.Row(2), "     ║           >>>>>>> VORLAX <<<<<<<            ║");
    EXPECT_EQ(terminal.Row(7), "     ╚═════════════════════════════════════════════╝");
    PtyCell banner = terminal.CellAt(6, 1);
    EXPECT_EQ(banner.Background, Blue);
    EXPECT_TRUE(banner.Foreground == White || (banner.Foreground == Grey && banner.Bold));
    for (int row = 8; row <= 11; ++row) {
        EXPECT_EQ(terminal.Row(row), "") << "row " << row;
    }
    EXPECT_EQ(terminal.Row(12), "     >>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<");
    for (int row = 13; row <= 22; ++row) {
        EXPECT_EQ(terminal.Row(row), "       0% ..........YOUR NAME COULD BE HERE")
            << "row " << row;
    }
    EXPECT_EQ(terminal.Row(24), "       Press any key to start game or <Q>uit");
    EXPECT_EQ(terminal.CursorRow(), 24);
    EXPECT_EQ(terminal.CursorColumn(), 46);

    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->Status, 0);
    EXPECT_EQ(terminal.Row(7), "                           VORLAX - Version 1.0");
}

TEST(WholeGameTest, OneQuestionAnsweredRight) {
    TempFolder folder;
    WriteQuestionFile(folder);
    PtyTerminal terminal({VORLAX_BINARY}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText("Press any key to start game"));
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText("Enter Answer:")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(12), "     RIGHT: 0                            WRONG: 0");
    EXPECT_EQ(terminal.Row(14), "     QUESTION:");
    EXPECT_EQ(terminal.Row(15), "     What is two plus two?");
    EXPECT_EQ(terminal.Row(17), "     <1> Three                           <2> Four");
    EXPECT_EQ(terminal.Row(18), "     <3> Five                            <4> Twenty-two");
    EXPECT_EQ(terminal.Row(21), "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?");
    ASSERT_TRUE(terminal.WaitForText("Seconds remaining", 3s)) << terminal.Dump();
    EXPECT_EQ(terminal.CursorRow(), 21);
    EXPECT_EQ(terminal.CursorColumn(), 53);

    terminal.Send("2");
    ASSERT_TRUE(terminal.WaitForText("You are right!")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(21), "             Enter Answer: [1 2 3 4 <Q>uit to DOS]? 2");
    EXPECT_EQ(terminal.Row(23), "                       You are right!");
    ASSERT_TRUE(terminal.WaitForText("RIGHT: 1", 5s)) << terminal.Dump();
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText("Press your favorite key to continue")) << terminal.Dump();
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->Status, 0);
}

TEST(WholeGameTest, TwentyRightAnswersAndANameEndOnTheClosingScreen) {
    TempFolder folder;
    WriteQuestionFile(folder);
    PtyTerminal terminal({VORLAX_BINARY}, InFolder(folder.Path()));
    ASSERT_TRUE(terminal.WaitForText("Press any key to start game"));
    terminal.Send(" ");
    // Each answer is typed with a key that the verdict swallows, once its question is up: the
    // keyboard holds 15 keys.
    for (int i = 1; i <= 20; ++i) {
        terminal.Send("2x");
        ASSERT_TRUE(terminal.WaitForText("RIGHT: " + std::to_string(i), 10s)) << terminal.Dump();
    }
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText("Please enter you first & last name:")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(12), "     CONGRATULATIONS... You have entered the TOP TEN WINNERS!");
    terminal.Send("Grace Hopper\r");
    ASSERT_TRUE(terminal.WaitForText("Press your favorite key to continue")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(13), "     100% .....................GRACE HOPPER");
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->Exited);
    EXPECT_EQ(exit->Status, 0);

    // The closing screen is still there after the game ended, the prompt below it.
    EXPECT_EQ(terminal.Row(7), "                           VORLAX - Version 1.0");
    EXPECT_EQ(terminal.CellAt(28, 7).Background, Blue);
    EXPECT_EQ(terminal.CursorRow(), 24);
    EXPECT_EQ(terminal.CursorColumn(), 1);
    EXPECT_FALSE(terminal.OnAlternateScreen());

    std::string expected = "100% .....................GRACE HOPPER\r\n";
    for (int i = 0; i < 9; ++i) {
        expected += "  0% ..........YOUR NAME COULD BE HERE\r\n";
    }
    EXPECT_EQ(folder.Read("VORLAX.TOP"), expected);
}

}  // namespace
