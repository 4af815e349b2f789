#include "topten/finish_game.h"

#include <string>
#include <vector>

#include "common/game_state.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_fixture.h"

namespace {

constexpr const char* Congratulation = "CONGRATULATIONS... You have entered the TOP TEN WINNERS!";
constexpr const char* NamePrompt = "Please enter you first & last name: ";

class FinishGameTest : public TopTenTest {
  protected:
    // The start screen as the game shows it: the ranking is loaded from the file (if any).
    void StartWith(const std::vector<std::string>& fileLines) {
        if (!fileLines.empty()) {
            Folder.Write("VORLAX.TOP", RankingBytes(fileLines));
        }
        Device.TypeWhenBlocked(" ");
        ShowTopTen(false, true);
        ClearWindow();
    }
    static void Answers(int right, int wrong) {
        RightCount = static_cast<std::int16_t>(right);
        WrongCount = static_cast<std::int16_t>(wrong);
    }
};

// Lines "NN% ....P<NN>" for a list of percentages.
std::vector<std::string> RankingOf(const std::vector<int>& percents) {
    std::vector<std::string> lines;
    for (int p : percents) {
        lines.push_back(RankingLine(p, "P" + std::to_string(p)));
    }
    return lines;
}

TEST_F(FinishGameTest, NewLineForAQualifyingResult) {
    struct Case {
        int right, wrong;
        std::string typed;
        std::string line;
    } cases[] = {
        {1, 19, "bob", "  5% ..............................BOB"},
        {14, 7, "ann", " 66% ..............................ANN"},
        {20, 0, "max power", "100% ........................MAX POWER"},
        {13, 7, "Jo Smith-2nd", " 65% .....................JO SMITH-2ND"},
        {400, 100, "big", " 80% ..............................BIG"},  // no 16-bit overflow
        {19, 1, "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
         " 95% ........ABCDEFGHIJKLMNOPQRSTUVWXY"},  // cut to 25 characters
        {10, 10, "   ", " 50% ..............................   "},
        {10, 10, "j\x94rg \x8e", " 50% ...........................J\x94RG \x8e"},
    };
    for (const Case& c : cases) {
        std::remove("VORLAX.TOP");
        StartWith({});
        Answers(c.right, c.wrong);
        Device.TypeWhenBlocked(c.typed + "\r");
        Device.TypeWhenBlocked("k");
        FinishGame();
        EXPECT_EQ(c.line.size(), 38u);
        std::vector<std::string> expected = Padded({c.line});
        EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(expected))
            << c.right << " of " << c.right + c.wrong << ", typed "
            << ::testing::PrintToString(c.typed);
        EXPECT_EQ(WindowRow(1), Heading);
        std::vector<std::string> shown = ShownLines();
        shown[0] = Row(13, 6, 43);  // a name of spaces ends in spaces
        EXPECT_EQ(shown, expected) << ::testing::PrintToString(c.typed);
        EXPECT_EQ(Row(24, 6, 44), ContinuePrompt);
        EXPECT_EQ(LastKey, 'K');
        EXPECT_EQ(Device.KeysLeft(), 0u);
        EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
    }
}

TEST_F(FinishGameTest, NameEntryScreen) {
    StartWith({});
    Answers(10, 10);
    Device.TypeWhenBlocked("ed\r");  // too short: asked again on the same row
    Device.TypeWhenBlocked("\r");
    Device.TypeWhenBlocked("x\r");
    Device.TypeWhenBlocked("eve\r");
    Device.TypeWhenBlocked(" ");
    std::vector<std::string> row3AtFirstKey;
    std::vector<int> cursorAtFirstKey;
    bool fresh = true;
    int attempts = 0;
    Device.OnKeyTaken = [&](std::uint8_t key) {
        if (fresh && ++attempts <= 4) {
            EXPECT_EQ(WindowRow(1), Congratulation);
            EXPECT_EQ(WindowRow(2), "");
            EXPECT_EQ(Row(14, 6, 41), NamePrompt);
            row3AtFirstKey.push_back(WindowRow(3));
            cursorAtFirstKey.push_back(CursorColumn());
            cursorAtFirstKey.push_back(CursorRow());
            EXPECT_EQ(AttrAt(6, 14), 0x0F);
        }
        fresh = key == '\r';
    };
    FinishGame();
    Device.OnKeyTaken = nullptr;
    // Each attempt starts behind the prompt, column 37 of window row 3, with the earlier one wiped.
    EXPECT_EQ(row3AtFirstKey, std::vector<std::string>(4, "Please enter you first & last name:"));
    std::vector<int> behindPrompt;
    for (int i = 0; i < 4; ++i) {
        behindPrompt.insert(behindPrompt.end(), {42, 14});
    }
    EXPECT_EQ(cursorAtFirstKey, behindPrompt);
    EXPECT_EQ(attempts, 5) << "four attempts, then the key that ends the ranking screen";
    EXPECT_EQ(Folder.Read("VORLAX.TOP"),
              RankingBytes(Padded({" 50% ..............................EVE"})));
}

TEST_F(FinishGameTest, LongNameWrapsOntoTheNextRowWhileTyped) {
    StartWith({});
    Answers(10, 10);
    Device.TypeWhenBlocked(std::string(40, 'w') + "\r");
    Device.TypeWhenBlocked(" ");
    std::string row3, row4;
    Device.OnKeyTaken = [&](std::uint8_t key) {
        if (key == '\r') {
            row3 = WindowRow(3);
            row4 = WindowRow(4);
        }
    };
    FinishGame();
    Device.OnKeyTaken = nullptr;
    EXPECT_EQ(row3, NamePrompt + std::string(33, 'w'));
    EXPECT_EQ(row4, std::string(7, 'w'));
}

TEST_F(FinishGameTest, KeysTypedAheadStartTheName) {
    StartWith({});
    Answers(15, 5);
    Device.Type("joe");  // typed while the last question was still on screen
    Device.TypeWhenBlocked(" doe\r");
    Device.TypeWhenBlocked(" ");
    FinishGame();
    EXPECT_EQ(Folder.Read("VORLAX.TOP"),
              RankingBytes(Padded({" 75% ..........................JOE DOE"})));
}

TEST_F(FinishGameTest, ResultsThatDoNotQualify) {
    struct Case {
        const char* what;
        std::vector<std::string> ranking;
        int right, wrong;
    } cases[] = {
        {"0 of 20 against the defaults", {}, 0, 20},
        {"100 against a ranking full of 100",
         RankingOf({100, 100, 100, 100, 100, 100, 100, 100, 100, 100}), 20, 0},
        {"equal to the lowest entry", RankingOf({90, 85, 80, 75, 70, 65, 60, 55, 52, 51}), 51, 49},
    };
    for (const Case& c : cases) {
        std::remove("VORLAX.TOP");
        StartWith(c.ranking);
        std::string before = Folder.Read("VORLAX.TOP");
        Answers(c.right, c.wrong);
        Device.TypeWhenBlocked("q");
        FinishGame();
        EXPECT_EQ(WindowRow(1), Heading) << c.what;
        EXPECT_EQ(ShownLines(), Padded(c.ranking)) << c.what;
        EXPECT_EQ(Row(24, 6, 44), ContinuePrompt) << c.what;
        EXPECT_EQ(LastKey, 'Q') << c.what;
        EXPECT_EQ(Device.KeysLeft(), 0u) << c.what;
        EXPECT_EQ(Folder.Read("VORLAX.TOP"), before) << c.what;
    }
}

TEST_F(FinishGameTest, OnePointAboveTheLowestEntryQualifies) {
    StartWith(RankingOf({90, 85, 80, 75, 70, 65, 60, 55, 52, 51}));
    Answers(52, 48);
    Device.TypeWhenBlocked("new\r");
    Device.TypeWhenBlocked(" ");
    FinishGame();
    // Below the older 52, and the 51 has dropped out.
    std::vector<std::string> expected = RankingOf({90, 85, 80, 75, 70, 65, 60, 55, 52});
    expected.push_back(" 52% ..............................NEW");
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(expected));
    EXPECT_EQ(ShownLines(), expected);
}

TEST_F(FinishGameTest, UnsortedHandEditedRankingLosesPlaceTen) {
    // Place 10 holds the best result, yet the new line replaces it as soon as any place is lower.
    StartWith(RankingOf({90, 10, 80, 70, 60, 50, 40, 30, 20, 95}));
    Answers(3, 17);  // 15
    Device.TypeWhenBlocked("low\r");
    Device.TypeWhenBlocked(" ");
    FinishGame();
    std::vector<std::string> expected = RankingOf({90, 80, 70, 60, 50, 40, 30, 20});
    expected.push_back(" 15% ..............................LOW");
    expected.push_back(RankingOf({10})[0]);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(expected));
}

}  // namespace
