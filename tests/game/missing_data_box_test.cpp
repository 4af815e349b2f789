#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/run_game.h"
#include "support/console_fixture.h"
#include "support/temp_folder.h"

namespace {

class MissingDataTest : public ConsoleTest {
  protected:
    TempFolder folder;
};

const std::string Bar = "\xBA";
const std::string ExpectedBox[] = {
    "\xC9" + std::string(44, '\xCD') + "\xBB",
    Bar + "         VORLAX data file not found!        " + Bar,
    Bar + std::string(44, ' ') + Bar,
    Bar + "  If you have accidently erased VORLAX.DAT  " + Bar,
    Bar + "  or need a new copy for whatever reason,   " + Bar,
    Bar + "  get the package or vorlax-questions build " + Bar,
    Bar + std::string(44, ' ') + Bar,
    Bar + "                  Halting!                  " + Bar,
    "\xC8" + std::string(44, '\xCD') + "\xBC",
};

void ExpectMissingDataBox() {
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(ConsoleTest::Trimmed(row), ExpectedBox[row - 1]) << "row " << row;
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(ConsoleTest::AttrAt(column, row), column <= 46 ? 0x4F : 0x07)
                << column << ',' << row;
        }
    }
    for (int row = 10; row <= 25; ++row) {
        EXPECT_EQ(ConsoleTest::Trimmed(row), "") << "row " << row;
    }
    EXPECT_EQ(ConsoleTest::CursorColumn(), 1);
    EXPECT_EQ(ConsoleTest::CursorRow(), 10);
}

TEST_F(MissingDataTest, NoQuestionFileShowsBoxAndEndsWithZero) {
    EXPECT_EQ(RunGame(), 0);
    ExpectMissingDataBox();
    EXPECT_TRUE(Device.Tones().empty());
    EXPECT_FALSE(folder.Exists("VORLAX.TOP"));  // nothing else runs
}

TEST_F(MissingDataTest, FolderNamedLikeTheFileShowsBox) {
    std::filesystem::create_directory("VORLAX.DAT");
    EXPECT_EQ(RunGame(), 0);
    ExpectMissingDataBox();
}

// The box on the game's screen is one closed double frame of 46 by 9 cells: corners, bars and
// sides where they belong and nothing of it beyond column 46 or row 9.
TEST_F(MissingDataTest, TheBoxOnScreenIsOneClosedFrame46By9) {
    ASSERT_EQ(RunGame(), 0);
    constexpr int Right = 46, Bottom = 9;
    for (int row = 1; row <= Bottom; ++row) {
        const std::string cells = Row(row);
        for (int column = 1; column <= Right; ++column) {
            const bool top = row == 1, bottom = row == Bottom;
            const bool left = column == 1, right = column == Right;
            char want = 0;  // 0: inside, anything but the frame's glyphs
            if ((top || bottom) && (left || right)) {
                want = top ? (left ? '\xC9' : '\xBB') : (left ? '\xC8' : '\xBC');
            } else if (top || bottom) {
                want = '\xCD';
            } else if (left || right) {
                want = '\xBA';
            }
            const char got = cells[static_cast<std::size_t>(column - 1)];
            if (want != 0) {
                EXPECT_EQ(got, want) << column << ',' << row;
            } else {
                EXPECT_EQ(std::string("\xC9\xBB\xC8\xBC\xCD\xBA").find(got), std::string::npos)
                    << "a frame glyph inside the box at " << column << ',' << row;
            }
        }
        EXPECT_EQ(cells.substr(Right), std::string(80 - Right, ' ')) << "row " << row;
        EXPECT_EQ(AttrAt(Right, row), 0x4F) << "row " << row;
        EXPECT_EQ(AttrAt(Right + 1, row), 0x07) << "row " << row;
    }
}

}  // namespace
