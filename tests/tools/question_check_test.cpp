// check: what the game would show or judge wrongly in a question file, record by record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "questions/question_file.h"
#include "support/question_bytes.h"
#include "tools/questions/question_check.h"
#include "tools/questions/record_view.h"

namespace {

std::string Clean() {
    return RecordBytes({"Line one", "\\", {"One", "Two", "Three", "Four"}, '2'});
}

// A clean record of its own question and answers, unlike Clean() and every other Other(n).
std::string Other(int n) {
    std::string tag = std::to_string(n);
    return RecordBytes(
        {"Question " + tag, "\\", {"A" + tag, "B" + tag, "C" + tag, "D" + tag}, '1'});
}

std::string AllLines(const CheckReport& report) {
    std::string all;
    for (const std::string& line : report.Lines) {
        all += line + "\n";
    }
    return all;
}

TEST(QuestionCheck, CleanFileHasNoProblems) {
    std::string file = Clean() + RecordBytes({";", "Two lines", {"A", "B", "C", "D"}, '4'}) +
                       RecordBytes({"",
                                    "\\",
                                    {std::string(30, 'a'), std::string(28, 'b'),
                                     std::string(30, 'c'), std::string(28, 'd')},
                                    '1'});
    CheckReport report = CheckQuestionFile(file, "VORLAX.DAT");
    EXPECT_TRUE(report.Lines.empty()) << AllLines(report);
    EXPECT_EQ(report.Records, 3);
    EXPECT_EQ(CheckSummary(report, "VORLAX.DAT"), "VORLAX.DAT: 3 records, no problems");
    EXPECT_EQ(CheckExitStatus(report), 0);
}

TEST(QuestionCheck, EachFaultIsReportedAtItsRecord) {
    struct Case {
        const char* Label;
        std::size_t Offset;  // a byte of record 2 to set
        std::string Bytes;
        std::string Expected;  // the whole report line
        int Status;
    };
    const Case cases[] = {
        {"line length over capacity", 0, "\x3D" + std::string(60, 'x'),
         "VORLAX.DAT: record 2: error: question line 1: length byte 61 is over its capacity of 60; "
         "the game shows its first 60 characters",
         1},
        {"answer length over capacity", 122, "\xFF" + std::string(30, 'x'),
         "VORLAX.DAT: record 2: error: answer 1: length byte 255 is over its capacity of 30; the "
         "game shows its first 30 characters",
         1},
        {"right answer 5", 246, "5",
         "VORLAX.DAT: record 2: error: right answer byte 0x35 is not \"1\" to \"4\"; no answer key "
         "can be right",
         1},
        {"right answer binary 2", 246, std::string(1, '\x02'),
         "VORLAX.DAT: record 2: error: right answer byte 0x02 is not \"1\" to \"4\"; no answer key "
         "can be right",
         1},
        {"right answer 0", 246, "0",
         "VORLAX.DAT: record 2: error: right answer byte 0x30 is not \"1\" to \"4\"; no answer key "
         "can be right (a time-up counts as right)",
         1},
        {"right answer code 0", 246, std::string(1, '\0'),
         "VORLAX.DAT: record 2: error: right answer byte 0x00 is not \"1\" to \"4\"; no answer key "
         "can be right (quitting counts as right)",
         1},
        {"control bytes in a line", 2, "\x01\x1B",
         "VORLAX.DAT: record 2: warning: question line 1: control bytes show as glyphs: 0x01 at "
         "character 2 (\u263A), 0x1B at character 3 (\u2190)",
         2},
        {"a carriage return among glyphs in a line", 2, "\x01\x0D",
         "VORLAX.DAT: record 2: error: question line 1: \"\u266A\" (byte 0x0D) at character 3 is "
         "a carriage return on the game's screen, not a glyph: the rest of the text is drawn over "
         "its start\n"
         "VORLAX.DAT: record 2: warning: question line 1: control bytes show as glyphs: 0x01 at "
         "character 2 (\u263A)",
         1},
        {"delete byte in an answer", 186, "\x7F",
         "VORLAX.DAT: record 2: warning: answer 3: control bytes show as glyphs: 0x7F at character "
         "2 (\u2302)",
         2},
        {"hidden marker over text", 1, "\\",
         "VORLAX.DAT: record 2: warning: question line 1: its text \"\\ine one\" is not shown: its "
         "first character is the hidden-line marker \"\\\"",
         2},
        {"blank marker over text", 1, ";",
         "VORLAX.DAT: record 2: warning: question line 1: its text \";ine one\" is not shown: its "
         "first character is the blank-line marker \";\", so an empty line shows",
         2},
        {"answer 2 of 29 characters", 153, "\x1D" + std::string(29, 'x'),
         "VORLAX.DAT: record 2: warning: answer 2 is 29 characters long; from column 37 it reaches "
         "the edge of the game window and wraps to the next row",
         2},
        {"answer 4 of 30 characters", 215, "\x1E" + std::string(30, 'x'),
         "VORLAX.DAT: record 2: warning: answer 4 is 30 characters long; from column 37 it reaches "
         "the edge of the game window and wraps to the next row",
         2},
    };
    for (const Case& c : cases) {
        std::string broken = Clean();
        broken.replace(c.Offset, c.Bytes.size(), c.Bytes);
        std::string file = Other(1) + broken + Other(3);
        CheckReport report = CheckQuestionFile(file, "VORLAX.DAT");
        EXPECT_EQ(AllLines(report), c.Expected + "\n") << c.Label;
        EXPECT_EQ(CheckExitStatus(report), c.Status) << c.Label;
    }
}

TEST(QuestionCheck, WhatTheGameNeverShowsIsLeftAlone) {
    struct Case {
        const char* Label;
        std::size_t Offset;
        std::string Bytes;
    };
    const Case cases[] = {
        {"hidden line 2 with junk behind its length", 61, "\x01\\junk"},
        {"control bytes behind the length", 10, "\x07\x07"},
        {"answer 1 of 30 characters", 122, "\x1E" + std::string(30, 'x')},
        {"answer 3 of 30 characters", 184, "\x1E" + std::string(30, 'x')},
        {"right-column answer of 28 characters", 153, "\x1C" + std::string(28, 'x')},
        {"hidden marker of length 0", 0, std::string("\0\\", 2)},
        {"blank marker of length 1", 0, "\x01;"},
    };
    for (const Case& c : cases) {
        std::string file = Clean();
        file.replace(c.Offset, c.Bytes.size(), c.Bytes);
        CheckReport report = CheckQuestionFile(file, "VORLAX.DAT");
        EXPECT_EQ(AllLines(report), "") << c.Label;
    }
}

TEST(QuestionCheck, FileLevelFaults) {
    CheckReport empty = CheckQuestionFile("", "E.DAT");
    EXPECT_EQ(AllLines(empty),
              "E.DAT: error: no records (a question file holds 247-byte records; the game stops "
              "with error 100 at the first question)\n");
    EXPECT_EQ(CheckExitStatus(empty), 1);

    CheckReport partial = CheckQuestionFile(Clean() + Other(2) + "123456", "P.DAT");
    EXPECT_EQ(AllLines(partial),
              "P.DAT: record 3: error: partial record of 6 bytes at the end; the game never reads "
              "it\n");
    EXPECT_EQ(CheckSummary(partial, "P.DAT"), "P.DAT: 2 records, 1 error, 0 warnings");
    EXPECT_EQ(CheckExitStatus(partial), 1);

    CheckReport only = CheckQuestionFile(Clean().substr(0, 100), "S.DAT");
    EXPECT_EQ(only.Errors, 2) << AllLines(only);
    EXPECT_EQ(only.Records, 0);
}

TEST(QuestionCheck, ErrorsOutweighWarningsAndAllAreCounted) {
    std::string file = Clean();
    file[246] = 'x';
    file.replace(153, 30, "\x1D" + std::string(29, 'y'));
    file[124] = '\x01';
    CheckReport report = CheckQuestionFile(file + Other(2), "M.DAT");
    EXPECT_EQ(report.Errors, 1) << AllLines(report);
    EXPECT_EQ(report.Warnings, 2) << AllLines(report);
    EXPECT_EQ(CheckSummary(report, "M.DAT"), "M.DAT: 2 records, 1 error, 2 warnings");
    EXPECT_EQ(CheckExitStatus(report), 1);
}

TEST(QuestionCheck, RecordsPastTheLastDrawnOneAreNeverAsked) {
    std::string file;
    file.reserve(QuestionRecordSize * (MaxDrawnRecords + 1));
    for (std::int64_t n = 0; n <= MaxDrawnRecords; ++n) {
        file += Other(static_cast<int>(n));
    }
    CheckReport report = CheckQuestionFile(file, "BIG.DAT");
    EXPECT_EQ(
        AllLines(report),
        "BIG.DAT: warning: records after 65536 are never asked: the game draws from the first "
        "65536\n");
    EXPECT_EQ(CheckExitStatus(report), 2);
    file.resize(QuestionRecordSize * MaxDrawnRecords);
    EXPECT_EQ(CheckExitStatus(CheckQuestionFile(file, "BIG.DAT")), 0);

    // A repeat among the records never asked is not reported: only the one warning stands.
    file += Other(1) + Other(2);
    EXPECT_EQ(CheckQuestionFile(file, "BIG.DAT").Warnings, 1);
}

TEST(QuestionCheck, TheSameQuestionOrTheSameFourAnswersAgainAreWarnedAbout) {
    std::string file =
        RecordBytes({"Which ocean is the largest?",
                     "\\",
                     {"Atlantic", "Indian", "Pacific", "Arctic"},
                     '3'}) +
        RecordBytes({"Which ocean lies between",
                     "Africa and Australia?",
                     {"Pacific", "Arctic", "Atlantic", "Indian"},
                     '4'}) +
        Other(3) +
        // Split over two lines, in other letter case and spacing: still the same question.
        RecordBytes({"which ocean  is the",
                     " LARGEST?",
                     {"Pacific", "Atlantic", "Indian", "Southern"},
                     '1'}) +
        // Hidden or blank lines are no part of the text.
        RecordBytes({";", "Question 3", {"W", "X", "Y", "Z"}, '2'}) +
        // Empty texts and empty answers are not compared.
        RecordBytes({"", "\\", {"", "", "", ""}, '1'}) +
        RecordBytes({"", "\\", {"", "", "", ""}, '1'});
    CheckReport report = CheckQuestionFile(file, "Q.DAT");
    EXPECT_EQ(AllLines(report),
              "Q.DAT: record 2: warning: the same four answers as Q.DAT record 1: \"Pacific\", "
              "\"Arctic\", \"Atlantic\", \"Indian\"\n"
              "Q.DAT: record 4: warning: the same question as Q.DAT record 1: \"which ocean  is "
              "the  LARGEST?\"\n"
              "Q.DAT: record 5: warning: the same question as Q.DAT record 3: \"Question 3\"\n");
    EXPECT_EQ(CheckExitStatus(report), 2);
}

TEST(QuestionCheck, RepeatsAreFoundAcrossFilesAndSources) {
    std::vector<std::string> lines;
    QuestionCheck check([&lines](const std::string& line) { lines.push_back(line); });
    std::string file = Other(1) + Other(2);
    check.BeginFile("A.DAT");
    check.CheckRecord(RecordAt(file, 0));
    check.CheckRecord(RecordAt(file, 1));
    EXPECT_EQ(check.EndFile(0).Warnings, 0);
    CheckReport source = check.CheckSource("b.toml",
                                           "[[question]]\ntext = [\"Question 9\"]\nanswers = "
                                           "[\"A9\", \"B9\", \"C9\", \"D9\"]\nright = 1\n"
                                           "\n[[question]]\ntext = [\"Question 2\"]\nanswers = "
                                           "[\"a\", \"b\", \"c\", \"d\"]\nright = 1\n"
                                           "\n[[question]]\ntext = [\"Question\", \"9\"]\nanswers "
                                           "= [\"D1\", \"C1\", \"B1\", \"A1\"]\nright = 1\n");
    EXPECT_EQ(source.Records, 3);
    EXPECT_EQ(source.Warnings, 3);
    EXPECT_EQ(CheckSummary(source, "b.toml"), "b.toml: 3 questions, 0 errors, 3 warnings");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "b.toml:6: warning: the same question as A.DAT record 2: \"Question 2\"");
    EXPECT_EQ(lines[1], "b.toml:11: warning: the same question as b.toml:1: \"Question 9\"");
    EXPECT_EQ(lines[2],
              "b.toml:11: warning: the same four answers as A.DAT record 1: \"D1\", \"C1\", "
              "\"B1\", \"A1\"");
}

TEST(QuestionCheck, ASourceIsCheckedForWhatItsQuestionsShow) {
    std::vector<std::string> lines;
    QuestionCheck check([&lines](const std::string& line) { lines.push_back(line); });
    CheckReport report = check.CheckSource(
        "s.toml",
        "[[question]]\ntext = [\"Faces \u263A and arrows \u2190 are glyphs here\"]\n"
        "answers = [\"A\", \"" +
            std::string(29, 'b') + "\", \"C\", \"D\"]\nright = 1\n");
    EXPECT_EQ(report.Errors, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "s.toml:1: warning: answer 2 is 29 characters long; from column 37 it reaches the "
              "edge of the game window and wraps to the next row");

    lines.clear();
    report =
        check.CheckSource("bad.toml", "[[question]]\ntext = [\"x\"]\nanswers = 3\nright = 5\n");
    EXPECT_EQ(CheckExitStatus(report), 1);
    EXPECT_EQ(report.Records, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "bad.toml:3: error: \"answers\" must be an array of four strings, not an integer");
    EXPECT_EQ(
        lines[1],
        "bad.toml:4: error: \"right\" is 5; it must be the number 1 to 4 of the right answer");
    EXPECT_EQ(CheckSummary(report, "bad.toml"), "bad.toml: 0 questions, 2 errors, 0 warnings");
}

}  // namespace
