#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_window.h"
#include "support/console_fixture.h"

namespace {

class TextScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { ScreenReset(screen); }
    TextScreen screen;
};

TEST_F(TextScreenTest, WritesAtCursorAndWrapsAtWindowEdge) {
    ScreenSetWindow(screen, 6, 12, 10, 14);  // 5 columns by 3 rows
    ScreenWrite(screen, "abcdefg");
    EXPECT_EQ(ScreenRow(screen, 12, 6, 10), "abcde");
    EXPECT_EQ(ScreenRow(screen, 13, 6, 10), "fg   ");
    EXPECT_EQ(screen.CursorColumn, 8);
    EXPECT_EQ(screen.CursorRow, 13);
    EXPECT_EQ(ScreenRow(screen, 12, 1, 5), "     ");  // nothing outside the window
    EXPECT_EQ(screen.At(11, 12).Char, ' ');
}

TEST_F(TextScreenTest, ScrollsOnlyTheWindowWithNewRowInCurrentColours) {
    ScreenWrite(screen, "outside");
    ScreenSetWindow(screen, 3, 2, 6, 3);
    ScreenWrite(screen, "1111222");
    ScreenSetBackground(screen, 1);
    ScreenWrite(screen, "23");  // the last 2 wraps past the bottom row
    EXPECT_EQ(ScreenRow(screen, 2, 3, 6), "2222");
    EXPECT_EQ(ScreenRow(screen, 3, 3, 6), "3   ");
    EXPECT_EQ(screen.At(4, 3).Attr, 0x17);  // the new row is blank in blue
    EXPECT_EQ(screen.At(2, 3).Attr, 0x07);
    EXPECT_EQ(ScreenRow(screen, 1, 1, 7), "outside");
}

TEST_F(TextScreenTest, ControlBytes) {
    ScreenSetWindow(screen, 11, 5, 30, 10);
    ScreenWrite(screen, "abc\b\bX");
    EXPECT_EQ(ScreenRow(screen, 5, 11, 13), "aXc");
    ScreenWrite(screen, "\n");
    EXPECT_EQ(screen.CursorColumn, 13);  // line feed keeps the column
    EXPECT_EQ(screen.CursorRow, 6);
    ScreenWrite(screen, "\r");
    EXPECT_EQ(screen.CursorColumn, 11);
    ScreenWrite(screen, "\b\b");
    EXPECT_EQ(screen.CursorColumn, 11);  // backspace stops at the window's left edge
    ScreenWrite(screen, "\a");
    EXPECT_EQ(screen.PendingBeeps, 1);
    EXPECT_EQ(ScreenRow(screen, 6, 11, 12), "  ");  // the bell shows nothing
    ScreenWrite(screen, std::string("\x00\x01\x1b", 3));
    EXPECT_EQ(screen.At(11, 6).Char, 0x00);  // other control bytes are glyphs
    EXPECT_EQ(screen.At(12, 6).Char, 0x01);
    EXPECT_EQ(screen.At(13, 6).Char, 0x1B);
}

TEST_F(TextScreenTest, LineFeedOnBottomRowScrolls) {
    ScreenSetWindow(screen, 1, 1, 80, 2);
    ScreenWrite(screen, "top\r\nbottom\r\n");
    EXPECT_EQ(ScreenRow(screen, 1, 1, 6), "bottom");
    EXPECT_EQ(ScreenRow(screen, 2, 1, 6), "      ");
    EXPECT_EQ(screen.CursorRow, 2);
}

TEST_F(TextScreenTest, WindowOutsideScreenOrEmptyIsIgnored) {
    ScreenSetWindow(screen, GameWindow.Left, GameWindow.Top, GameWindow.Right, GameWindow.Bottom);
    struct Case {
        int l, t, r, b;
    } bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
               {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 10, 80, 9}};
    for (const Case& c : bad) {
        ScreenSetWindow(screen, c.l, c.t, c.r, c.b);
        EXPECT_EQ(screen.WindowLeft, 6) << c.l << ',' << c.t << ',' << c.r << ',' << c.b;
        EXPECT_EQ(screen.WindowBottom, 25);
    }
    ScreenSetWindow(screen, 5, 5, 5, 5);  // one cell is a window
    EXPECT_EQ(screen.WindowRight, 5);
}

TEST_F(TextScreenTest, MoveToIsWindowRelativeAndIgnoredOutside) {
    ScreenSetWindow(screen, GameWindow.Left, GameWindow.Top, GameWindow.Right, GameWindow.Bottom);
    ScreenMoveTo(screen, 18, 11);
    EXPECT_EQ(screen.CursorColumn, 23);
    EXPECT_EQ(screen.CursorRow, 22);
    for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {70, 1}, {1, 15}}) {
        ScreenMoveTo(screen, c, r);
        EXPECT_EQ(screen.CursorColumn, 23) << c << ',' << r;
        EXPECT_EQ(screen.CursorRow, 22);
    }
}

TEST_F(TextScreenTest, ClearWindowAndClearToLineEnd) {
    ScreenWrite(screen, std::string(80 * 3, 'x'));
    ScreenSetWindow(screen, 11, 1, 20, 3);
    ScreenSetBackground(screen, 4);
    ScreenMoveTo(screen, 4, 2);
    ScreenClearToLineEnd(screen);
    EXPECT_EQ(ScreenRow(screen, 2, 10, 21), "xxxx" + std::string(7, ' ') + "x");
    EXPECT_EQ(screen.At(14, 2).Attr, 0x47);
    EXPECT_EQ(screen.CursorColumn, 14);  // the cursor stays
    ScreenClearWindow(screen);
    EXPECT_EQ(ScreenRow(screen, 1, 10, 21), "x" + std::string(10, ' ') + "x");
    EXPECT_EQ(ScreenRow(screen, 3, 11, 20), std::string(10, ' '));
    EXPECT_EQ(screen.CursorColumn, 11);
    EXPECT_EQ(screen.CursorRow, 1);
}

TEST_F(TextScreenTest, ColoursBackgroundModEightAndBlink) {
    struct Case {
        int fg, bg;
        std::uint8_t attr;
    } cases[] = {{7, 0, 0x07},  {15, 1, 0x1F},      {15, 4, 0x4F},
                 {7, 14, 0x67}, {16 + 14, 1, 0x9E}, {31, 9, 0x9F}};
    for (const Case& c : cases) {
        ScreenSetForeground(screen, c.fg);
        ScreenSetBackground(screen, c.bg);
        EXPECT_EQ(screen.TextAttr, c.attr) << c.fg << ' ' << c.bg;
    }
    EXPECT_TRUE(AttrBlink(0x9E));
    EXPECT_EQ(AttrBackground(0x67), 6);
    EXPECT_EQ(AttrForeground(0x9E), 14);
}

TEST_F(TextScreenTest, WritesMarkRowsDirty) {
    screen.DirtyRows.fill(false);
    ScreenMoveTo(screen, 1, 5);
    ScreenWrite(screen, "x");
    for (int row = 1; row <= ScreenRows; ++row) {
        EXPECT_EQ(screen.DirtyRows[static_cast<std::size_t>(row - 1)], row == 5) << row;
    }
}

}  // namespace
