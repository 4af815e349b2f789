// How one question appears in the game window.

#include "game/show_question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/game_state.h"
#include "console/console.h"
#include "game/game_window.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"

namespace {

class QuestionLineTest : public ConsoleTest {};

TEST_F(QuestionLineTest, MarkersSteerWhatIsShown) {
    struct Case {
        std::string bytes;  // length byte then characters
        std::string shown;  // row 1 afterwards
        int cursorRow;
    } cases[] = {
        {std::string("\x05Hello"), "Hello", 2},
        {std::string("\x05\\ello"), "", 1},  // hidden: no line break
        {std::string("\x05;ello"), "", 2},   // blank line
        {std::string("\x00\\", 2), "", 1},   // hidden, whatever the length
        {std::string("\x00 ", 2), "", 2},    // empty text: an empty line
        {std::string("\x00\x00", 2), "", 2},
    };
    for (const Case& c : cases) {
        ConsoleStart(Device);
        ShortString<60> line;
        std::memcpy(&line, c.bytes.data(), c.bytes.size());
        WriteQuestionLine(line);
        EXPECT_EQ(Trimmed(1), c.shown) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(CursorRow(), c.cursorRow) << ::testing::PrintToString(c.bytes);
    }
}

class ShowQuestionTest : public ConsoleTest {};

TEST_F(ShowQuestionTest, ScoreQuestionAnswersAndPromptInTheirRows) {
    ConsoleStart(Device);
    SetGameWindow();
    RightCount = 12;
    WrongCount = -3;
    QuestionRecord record{};
    std::string bytes = RecordBytes({";", "Second line", {"Ag", "Au", "Gd", "Go"}, '2'});
    std::memcpy(&record, bytes.data(), sizeof record);
    ShowQuestion(record);
    const char* const rows[] = {
        "     RIGHT: 12                           WRONG: -3",
        "",
        "     QUESTION:",
        "",
        "     Second line",
        "",
        "     <1> Ag                              <2> Au",
        "     <3> Gd                              <4> Go",
        "",
        "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?",
    };
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(Trimmed(12 + row), rows[row]) << "screen row " << 12 + row;
    }
    // "WRONG: " and the even answers from window column 37; the cursor after the prompt at window
    // column 48 of row 10.
    EXPECT_EQ(Trimmed(12).find("WRONG: "), 41u);
    EXPECT_EQ(Trimmed(18).find("<2> "), 41u);
    EXPECT_EQ(CursorColumn(), 53);
    EXPECT_EQ(CursorRow(), 21);
    RightCount = 0;
    WrongCount = 0;
}

}  // namespace
