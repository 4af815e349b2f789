// Whole runs of the game on the in-memory device, as a player would play them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "game/run_game.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

class GameFlowTest : public ConsoleTest {
  protected:
    void UseQuestions(const std::vector<QuestionSource>& questions) {
        std::string bytes;
        for (const QuestionSource& q : questions) {
            bytes += RecordBytes(q);
        }
        folder.Write("VORLAX.DAT", bytes);
    }

    RunOutcome Play() { return RunGameGuarded(); }

    // The screen as it was when the game took the nth key (0-based).
    void SnapshotAtKey(int n) {
        Device.OnKeyTaken = [this, n, count = 0](std::uint8_t) mutable {
            if (count++ == n) {
                atKey = ConsoleScreen();
            }
        };
    }

    // The screen as it was at the first tone of the given frequency.
    void SnapshotAtTone(std::uint16_t hz) {
        Device.OnTone = [this, hz, taken = false](const ToneEvent& tone) mutable {
            if (!taken && tone.Hz == hz) {
                taken = true;
                atTone = ConsoleScreen();
            }
        };
    }

    int TonesOf(std::uint16_t hz) const {
        int n = 0;
        for (const ToneEvent& tone : Device.Tones()) {
            n += tone.Hz == hz ? 1 : 0;
        }
        return n;
    }

    void ExpectClosingScreen() const {
        EXPECT_EQ(Row(7, 28, 47), "VORLAX - Version 1.0");
        EXPECT_EQ(AttrAt(28, 7), 0x17);   // light grey on blue
        EXPECT_EQ(AttrAt(3, 5), 0x67);    // the brown frame
        EXPECT_EQ(AttrAt(77, 22), 0x07);  // the shadow's corner
        EXPECT_EQ(AttrAt(1, 1), 0x07);
        EXPECT_EQ(CursorColumn(), 1);
        EXPECT_EQ(CursorRow(), 24);
    }

    TempFolder folder;
    TextScreen atKey, atTone;
};

TEST_F(GameFlowTest, QuitAtStartScreenGoesStraightToClosingScreen) {
    UseQuestions({{}});
    Device.Type("q");
    SnapshotAtKey(0);
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Report[0], '\0');
    // The start screen: banner above, the ranking in the game window.
    EXPECT_EQ(ScreenRow(atKey, 2, 6, 52), "\xBA           >>>>>>> VORLAX <<<<<<<            \xBA");
    EXPECT_EQ(atKey.At(6, 1).Attr, 0x1F);
    EXPECT_EQ(ScreenRow(atKey, 12, 6, 43), ">>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<");
    EXPECT_EQ(ScreenRow(atKey, 13, 6, 43), "  0% ..........YOUR NAME COULD BE HERE");
    EXPECT_EQ(TrimmedScreenRow(atKey, 24),
              std::string(5, ' ') + "  Press any key to start game or <Q>uit");
    for (int row = 8; row <= 11; ++row) {
        EXPECT_EQ(TrimmedScreenRow(atKey, row), "") << row;
    }
    ExpectClosingScreen();
    EXPECT_TRUE(Device.Tones().empty());
    EXPECT_TRUE(folder.Exists("VORLAX.TOP"));
    EXPECT_EQ(folder.Read("VORLAX.TOP"), "");
    EXPECT_EQ(Device.KeysLeft(), 0u);
}

TEST_F(GameFlowTest, RightAnswerScreenCountsAndTune) {
    UseQuestions({{}});
    Device.Type(" 2xq");          // start, the answer, a key swallowed, quit the next question
    Device.TypeWhenBlocked("x");  // leave the final top ten
    SnapshotAtKey(1);
    SnapshotAtTone(782);
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);

    // The question as shown when the answer was typed.
    EXPECT_EQ(TrimmedScreenRow(atKey, 12), "     RIGHT: 0" + std::string(28, ' ') + "WRONG: 0");
    EXPECT_EQ(TrimmedScreenRow(atKey, 13), "");
    EXPECT_EQ(TrimmedScreenRow(atKey, 14), "     QUESTION:");
    EXPECT_EQ(TrimmedScreenRow(atKey, 15), "     What is two plus two?");
    EXPECT_EQ(TrimmedScreenRow(atKey, 16), "");
    EXPECT_EQ(TrimmedScreenRow(atKey, 17), "     <1> Three" + std::string(27, ' ') + "<2> Four");
    EXPECT_EQ(TrimmedScreenRow(atKey, 18),
              "     <3> Five" + std::string(28, ' ') + "<4> Twenty-two");
    EXPECT_EQ(TrimmedScreenRow(atKey, 21), "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?");
    EXPECT_EQ(atKey.CursorColumn, 53);
    EXPECT_EQ(atKey.CursorRow, 21);

    // The verdict while the tune plays.
    EXPECT_EQ(ScreenRow(atTone, 21, 53, 53), "2");
    EXPECT_EQ(TrimmedScreenRow(atTone, 23), "     " + std::string(18, ' ') + "You are right!");
    EXPECT_EQ(RightCount, 1);
    EXPECT_EQ(WrongCount, 0);
    EXPECT_EQ(TonesOf(782), 7);
    EXPECT_EQ(TonesOf(586), 7);
    ExpectClosingScreen();
}

TEST_F(GameFlowTest, WrongAnswerAndTimeUpCountAsWrong) {
    UseQuestions({{}});
    Device.Type(" 3x");       // start, a wrong answer, a key swallowed after the verdict
    Device.TypeAt(20s, "q");  // the second question times out; quit during the third
    Device.TypeWhenBlocked("x");
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(RightCount, 0);
    EXPECT_EQ(WrongCount, 2);
    EXPECT_EQ(TonesOf(2000), 2);  // the wrong-answer sweep's top, twice
    EXPECT_EQ(TonesOf(250), 1);   // the time-up sweep's end
    // Eleven ticks of the time-up, two ticks of the third question before its Q at 20 s, the
    // wrong-answer sweep's two ends and the time-up sweep's middle.
    EXPECT_EQ(TonesOf(500), 11 + 2 + 2 + 1);
}

TEST_F(GameFlowTest, TimeUpVerdictOnRowTwelveUnderLastCount) {
    UseQuestions({{}});
    Device.Type(" ");
    Device.TypeAt(17s, "q");
    Device.TypeWhenBlocked("x");
    SnapshotAtTone(1000);
    Play();
    EXPECT_EQ(TrimmedScreenRow(atTone, 22), "     " + std::string(17, ' ') + "Seconds remaining 0");
    EXPECT_EQ(TrimmedScreenRow(atTone, 23),
              "     " + std::string(16, ' ') + "Sorry, no more time!");
}

TEST_F(GameFlowTest, NineteenAnswersThenQuitShowsFinalTopTenWithoutName) {
    UseQuestions({{}});
    std::string keys = " ";
    for (int i = 0; i < 19; ++i) {
        keys += "2x";
    }
    Device.Type(keys + "q");
    Device.TypeWhenBlocked("y");
    SnapshotAtKey(static_cast<int>(keys.size()) + 1);  // the key that leaves the final top ten
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(RightCount, 19);
    EXPECT_EQ(TrimmedScreenRow(atKey, 24),
              std::string(5, ' ') + "   Press your favorite key to continue");
    EXPECT_EQ(folder.Read("VORLAX.TOP"), "");
    ExpectClosingScreen();
}

TEST_F(GameFlowTest, TwentyAnswersAndANameEnterTheRanking) {
    UseQuestions({{}});
    std::string keys = " ";
    for (int i = 0; i < 20; ++i) {
        keys += i < 15 ? "2x" : "1x";  // 15 of 20 right: 75%
    }
    Device.Type(keys + "q");
    Device.TypeWhenBlocked("Ada Lovelace\r");
    Device.TypeWhenBlocked("z");
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    std::string expected = " 75% .....................ADA LOVELACE\r\n";
    for (int i = 0; i < 9; ++i) {
        expected += "  0% ..........YOUR NAME COULD BE HERE\r\n";
    }
    EXPECT_EQ(folder.Read("VORLAX.TOP"), expected);
    ExpectClosingScreen();
}

TEST_F(GameFlowTest, QuitThenUpperCaseQSkipsFinalScreens) {
    UseQuestions({{}});
    std::string keys = " ";
    for (int i = 0; i < 20; ++i) {
        keys += "2x";
    }
    Device.Type(keys + "qQ");  // the Q is swallowed right after quitting
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(RightCount, 20);
    EXPECT_EQ(folder.Read("VORLAX.TOP"), "");  // no name entry
    EXPECT_EQ(Device.KeysLeft(), 0u);
    ExpectClosingScreen();
}

TEST_F(GameFlowTest, QuitThenLowerCaseQStillShowsFinalTopTen) {
    UseQuestions({{}});
    Device.Type(" qq");
    Device.TypeWhenBlocked("k");
    SnapshotAtKey(3);
    Play();
    EXPECT_EQ(TrimmedScreenRow(atKey, 24),
              std::string(5, ' ') + "   Press your favorite key to continue");
}

TEST_F(GameFlowTest, MarkersAndWrappingAnswers) {
    QuestionSource q;
    q.Line1 = ";";
    q.Line2 = "Second line only";
    q.Answers[1] = std::string(29, 'b');  // "<2> " + 29 characters reach the last column
    UseQuestions({q});
    Device.Type(" q");
    Device.TypeWhenBlocked("x");
    SnapshotAtKey(1);
    Play();
    EXPECT_EQ(TrimmedScreenRow(atKey, 15), "");
    EXPECT_EQ(TrimmedScreenRow(atKey, 16), "     Second line only");
    EXPECT_EQ(ScreenRow(atKey, 18, 42, 74), "<2> " + std::string(29, 'b'));
    EXPECT_EQ(TrimmedScreenRow(atKey, 19), "");  // the wrap left an empty row
    EXPECT_EQ(TrimmedScreenRow(atKey, 20),
              "     <3> Five" + std::string(28, ' ') + "<4> Twenty-two");
    EXPECT_EQ(TrimmedScreenRow(atKey, 21), "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?");
}

TEST_F(GameFlowTest, BothLinesHiddenMoveAnswersUp) {
    QuestionSource q;
    q.Line1 = "\\";
    UseQuestions({q});
    Device.Type(" q");
    Device.TypeWhenBlocked("x");
    SnapshotAtKey(1);
    Play();
    EXPECT_EQ(TrimmedScreenRow(atKey, 14), "     QUESTION:");
    EXPECT_EQ(TrimmedScreenRow(atKey, 15), "");
    EXPECT_EQ(TrimmedScreenRow(atKey, 16), "     <1> Three" + std::string(27, ' ') + "<2> Four");
}

TEST_F(GameFlowTest, CorrectAnswerZeroCountsTimeUpAsRight) {
    QuestionSource q;
    q.Right = '0';
    UseQuestions({q});
    Device.Type(" 0xq");
    Device.TypeWhenBlocked("x");
    Play();
    EXPECT_EQ(RightCount, 1);
    EXPECT_EQ(WrongCount, 0);
}

TEST_F(GameFlowTest, CorrectAnswerCodeZeroCountsQuitAsRight) {
    QuestionSource q;
    q.Right = '\0';
    UseQuestions({q});
    Device.Type(" q");
    Device.TypeWhenBlocked("x");
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(RightCount, 1);
    EXPECT_EQ(TonesOf(782), 7);
}

TEST_F(GameFlowTest, ShortQuestionFileEndsWithRuntimeError100) {
    folder.Write("VORLAX.DAT", "too short");
    Device.Type(" ");
    RunOutcome outcome = Play();
    EXPECT_EQ(outcome.Status, 100);
    EXPECT_EQ(std::string(outcome.Report).rfind("Runtime error 100 at ", 0), 0u) << outcome.Report;
    EXPECT_EQ(std::string(outcome.Report).back(), '.');
}

TEST_F(GameFlowTest, EveryRecordIsDrawn) {
    std::vector<QuestionSource> questions(3);
    questions[0].Line1 = "First";
    questions[1].Line1 = "Second";
    questions[2].Line1 = "Third";
    UseQuestions(questions);
    std::string keys = " ";
    for (int i = 0; i < 30; ++i) {
        keys += "1x";
    }
    Device.Type(keys + "q");
    Device.TypeWhenBlocked("x");
    std::set<std::string> seen;
    Device.OnKeyTaken = [&](std::uint8_t key) {
        if (key == '1') {
            seen.insert(TrimmedScreenRow(ConsoleScreen(), 15));
        }
    };
    Play();
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GameFlowTest, LargeFilesDrawBeyondSixteenBitRecordNumbers) {
    for (int records : {40000, 65536, 70000}) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(records) * 247);
        QuestionSource q;
        for (int i = 0; i < records; ++i) {
            q.Line1 = std::to_string(i);
            bytes += RecordBytes(q);
        }
        folder.Write("VORLAX.DAT", bytes);
        ConsoleStart(Device = MemoryDevice());
        std::string keys = " ";
        for (int i = 0; i < 100; ++i) {
            keys += "1x";
        }
        Device.Type(keys + "q");
        Device.TypeWhenBlocked("x");
        int highest = 0;
        std::set<int> seen;
        Device.OnKeyTaken = [&](std::uint8_t key) {
            if (key == '1') {
                int drawn = std::stoi(TrimmedScreenRow(ConsoleScreen(), 15));
                highest = std::max(highest, drawn);
                seen.insert(drawn);
            }
        };
        EXPECT_EQ(Play().Status, 0);
        EXPECT_GT(highest, 32767) << records << " records";
        EXPECT_LT(highest, 65536) << records << " records";  // the first 65,536 records
        EXPECT_GT(seen.size(), 90u) << records << " records";
    }
}

}  // namespace
