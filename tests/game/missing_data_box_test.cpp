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

TEST_F(MissingDataTest, BoxLinesAre46Wide) {
    for (const std::string& line : ExpectedBox) {
        EXPECT_EQ(line.size(), 46u) << line;
    }
}

}  // namespace
