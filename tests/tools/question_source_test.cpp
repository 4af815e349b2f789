// TOML question sources into 247-byte records, and the errors they are refused with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/question_bytes.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"

namespace {

std::string Question(const std::string& text,
                     const std::string& answers = R"(["A", "B", "C", "D"])",
                     const std::string& right = "2") {
    return "[[question]]\ntext = " + text + "\nanswers = " + answers + "\nright = " + right + "\n";
}

// The file bytes a source builds into; fails the test with its errors when it does not build.
std::string Built(const std::string& source) {
    SourceResult result = ParseQuestionSource(source);
    for (const SourceMessage& message : result.Errors) {
        ADD_FAILURE() << FormatSourceMessage("q.toml", message) << "\nin:\n" << source;
    }
    return RecordsToBytes(result.Records);
}

std::string ErrorsOf(const std::string& source) {
    std::string all;
    for (const SourceMessage& message : ParseQuestionSource(source).Errors) {
        all += FormatSourceMessage("q.toml", message) + "\n";
    }
    return all;
}

TEST(QuestionSource, TheDocumentedExampleBuildsTwoRecords) {
    std::string source =
        "# VORLAX questions: Science\n\n" +
        Question(R"(["What is the chemical symbol for gold?"])", R"(["Ag", "Au", "Gd", "Go"])",
                 "2") +
        "\n" +
        Question(R"(["Which planet of the solar system has the", "shortest year?"])",
                 R"(["Venus", "Mars", "Mercury", "Earth"])", "3");
    std::string expected =
        RecordBytes(
            {"What is the chemical symbol for gold?", "\\", {"Ag", "Au", "Gd", "Go"}, '2'}) +
        RecordBytes({"Which planet of the solar system has the",
                     "shortest year?",
                     {"Venus", "Mars", "Mercury", "Earth"},
                     '3'});
    EXPECT_EQ(Built(source), expected);
}

TEST(QuestionSource, TheKeysAtTheTopNameTheFilesCategoryAndDescribeIt) {
    std::string question = Question(R"(["Q"])");
    SourceResult plain = ParseQuestionSource(question);
    EXPECT_EQ(plain.Category, "");
    EXPECT_EQ(plain.Description, "");

    std::string source =
        "# The file's own keys come before its first question.\n"
        "category = \"Caf\u00e9 culture\"\n"
        "description = \"Coffee, tea and the places that serve them\"\n\n" +
        question;
    SourceResult result = ParseQuestionSource(source);
    EXPECT_TRUE(result.Errors.empty()) << ErrorsOf(source);
    EXPECT_EQ(result.Category, "Caf\u00e9 culture");
    EXPECT_EQ(result.Description, "Coffee, tea and the places that serve them");
    // They change nothing in the records.
    EXPECT_EQ(Built(source), Built(question));

    std::string widest = "category = \"" + std::string(30, 'c') + "\"\ndescription = \"" +
                         std::string(60, 'd') + "\"\n" + question;
    EXPECT_EQ(ParseQuestionSource(widest).Category, std::string(30, 'c'));
}

TEST(QuestionSource, LinesMarkersAndWidthsMapOntoTheRecord) {
    std::string sixty(60, 'x');
    std::string thirty(30, 'y');
    struct Case {
        std::string Text;  // the TOML array
        std::string Line1;
        std::string Line2;
    };
    const Case cases[] = {
        {R"(["One line"])", "One line", "\\"},
        {R"(["\\", "Only the second shows"])", "\\", "Only the second shows"},
        {R"([";", "Pushed down"])", ";", "Pushed down"},
        {R"(["Above a gap", ";"])", "Above a gap", ";"},
        {R"(["", "Below an empty line"])", "", "Below an empty line"},
        {R"(["Over an empty line", ""])", "Over an empty line", ""},
        {R"(["\\", "\\"])", "\\", "\\"},
        {"[\"" + sixty + "\", \"" + sixty + "\"]", sixty, sixty},
        {R"(["Caf\u00e9 \u2554\u2550\u2557 \u00bd"])", "Caf\x82 \xC9\xCD\xBB \xAB", "\\"},
        {R"(["Semicolon; inside and a \\ inside"])", "Semicolon; inside and a \\ inside", "\\"},
    };
    for (const Case& c : cases) {
        std::string source = Question(c.Text, "[\"" + thirty + "\", \";\", \"\\\\\", \"\"]", "4");
        EXPECT_EQ(Built(source), RecordBytes({c.Line1, c.Line2, {thirty, ";", "\\", ""}, '4'}))
            << c.Text;
    }
}

TEST(QuestionSource, RightAnswerBecomesItsKey) {
    for (int right = 1; right <= 4; ++right) {
        std::string bytes =
            Built(Question(R"(["Q"])", R"(["A", "B", "C", "D"])", std::to_string(right)));
        ASSERT_EQ(bytes.size(), QuestionRecordSize);
        EXPECT_EQ(bytes[246], static_cast<char>('0' + right));
    }
}

TEST(QuestionSource, ErrorsNameTheLineOfTheOffendingValue) {
    struct Case {
        std::string Source;
        std::string Expected;  // a substring of the messages
    };
    std::string ok = R"(["A", "B", "C", "D"])";
    const Case cases[] = {
        {Question("[\"" + std::string(61, 'x') + "\"]"),
         "q.toml:2: question line 1 is 61 characters long; at most 60 fit"},
        {Question(R"(["Q"])", "[\"A\", \"" + std::string(31, 'b') + "\", \"C\", \"D\"]"),
         "q.toml:3: answer 2 is 31 characters long; at most 30 fit"},
        {Question(R"(["Price in \u20ac?"])"),
         "q.toml:2: question line 1: \"\u20AC\" (U+20AC) has no code page 437 character"},
        {Question(R"(["Q"])", R"(["A", "B", "C", "\u4e2d"])"),
         "q.toml:3: answer 4: \"\u4E2D\" (U+4E2D) has no code page 437 character"},
        {Question(R"(["\\hidden text"])"),
         "q.toml:2: question line 1 starts with \"\\\", the hidden-line marker"},
        {Question(R"(["Q", ";not blank"])"),
         "q.toml:2: question line 2 starts with \";\", the blank-line marker"},
        {Question(R"([])"), "q.toml:2: \"text\" has 0 lines; a question has one or two"},
        {Question(R"(["a", "b", "c"])"),
         "q.toml:2: \"text\" has 3 lines; a question has one or two"},
        {Question(R"("just a string")"),
         "q.toml:2: \"text\" must be an array of one or two strings, not a string"},
        {Question(R"(["Q", 7])"), "q.toml:2: question line 2 must be a string, not an integer"},
        {Question(R"(["Q"])", R"(["A", "B", "C"])"),
         "q.toml:3: \"answers\" has 3 answers; a question has exactly four"},
        {Question(R"(["Q"])", R"(["A", "B", "C", "D", "E"])"),
         "q.toml:3: \"answers\" has 5 answers; a question has exactly four"},
        {Question(R"(["Q"])", R"(["A", true, "C", "D"])"),
         "q.toml:3: answer 2 must be a string, not a boolean"},
        {Question(R"(["Q"])", ok, "5"),
         "q.toml:4: \"right\" is 5; it must be the number 1 to 4 of the right answer"},
        {Question(R"(["Q"])", ok, "-1"), "q.toml:4: \"right\" is -1; it must be the number 1 to 4"},
        {Question(R"(["Q"])", ok, "0"),
         "q.toml:4: \"right\" is 0; it must be the number 1 to 4 of "
         "the right answer (0 marks a dumped record"},
        {Question(R"(["Q"])", ok, "\"2\""),
         "q.toml:4: \"right\" must be an integer 1 to 4, not a string"},
        {Question(R"(["Q"])", ok, "2.0"),
         "q.toml:4: \"right\" must be an integer 1 to 4, not a number with a fraction"},
        {"\n\n[[question]]\nanswers = " + ok + "\nright = 1\n",
         "q.toml:3: question has no \"text\""},
        {"[[question]]\ntext = [\"Q\"]\nright = 1\n", "q.toml:1: question has no \"answers\""},
        {"[[question]]\ntext = [\"Q\"]\nanswers = " + ok + "\n",
         "q.toml:1: question has no \"right\""},
        {Question(R"(["Q"])") + "hint = \"no\"\n",
         "q.toml:5: unknown key \"hint\" in a question (the keys are text, answers and right)"},
        {"title = \"Science\"\n" + Question(R"(["Q"])"),
         "q.toml:1: unknown key \"title\" (a file's own keys are category and description; "
         "each question is a [[question]] table)"},
        {Question(R"(["Q"])") + "category = \"Science\"\n",
         "q.toml:5: unknown key \"category\" in a question (the keys are text, answers and right; "
         "a file's category and description go at its top, before the first [[question]])"},
        {"category = 7\n" + Question(R"(["Q"])"),
         "q.toml:1: \"category\" must be a string, not an integer"},
        {"description = [\"A\"]\n" + Question(R"(["Q"])"),
         "q.toml:1: \"description\" must be a string, not an array"},
        {"category = \"\"\n" + Question(R"(["Q"])"), "q.toml:1: \"category\" is empty"},
        {"category = \"" + std::string(31, 'c') + "\"\n" + Question(R"(["Q"])"),
         "q.toml:1: \"category\" is 31 characters long; at most 30 fit"},
        {"\ndescription = \"" + std::string(61, 'd') + "\"\n" + Question(R"(["Q"])"),
         "q.toml:2: \"description\" is 61 characters long; at most 60 fit"},
        {"description = \"Prices in \\u20ac\"\n" + Question(R"(["Q"])"),
         "q.toml:1: \"description\" has \"\u20AC\" (U+20AC), which code page 437 does not have"},
        {"category = \"Tab\\there\"\n" + Question(R"(["Q"])"),
         "q.toml:1: \"category\" has the control character U+0009"},
        {"category = \"Smile \\u263a\"\n" + Question(R"(["Q"])"),
         "q.toml:1: \"category\" has \"\u263A\" (U+263A), the glyph of a control byte"},
        {"[question]\ntext = [\"Q\"]\n", "q.toml:1: \"question\" must be written as [[question]]"},
        {"question = [1, 2]\n", "q.toml:1: \"question\" must be written as [[question]] tables"},
        {"# nothing yet\n", "q.toml:1: no questions"},
        {"", "q.toml:1: no questions"},
        {Question(R"(["Q"])") + "right = 3\n", "q.toml:5: "},      // a key given twice
        {"[[question]]\ntext = [\"Q\"\n", "q.toml:2: "},           // an unclosed array
        {"[[question]]\n\ntext = [\"caf\xE9\"]\n", "q.toml:3: "},  // Latin-1, not UTF-8
        {"[[question]]\ntext = [\"bell\x07\"]\n", "q.toml:2: "},   // a raw control character
    };
    for (const Case& c : cases) {
        SourceResult result = ParseQuestionSource(c.Source);
        std::string errors = ErrorsOf(c.Source);
        EXPECT_NE(errors.find(c.Expected), std::string::npos)
            << "source:\n"
            << c.Source << "expected: " << c.Expected << "\ngot:\n"
            << errors;
        EXPECT_TRUE(result.Records.empty()) << c.Source;
    }
}

TEST(QuestionSource, EveryErrorOfAFileIsReportedInLineOrder) {
    std::string source = Question(R"(["\\x", "a", "b"])", R"(["A", "\u20ac", "C"])", "9") +
                         "extra = 1\n" + Question(R"(["fine"])") +
                         Question("[\"" + std::string(70, 'z') + "\"]");
    std::string errors = ErrorsOf(source);
    const char* expected[] = {
        "q.toml:2: \"text\" has 3 lines",
        "q.toml:2: question line 1 starts with \"\\\"",
        "q.toml:3: \"answers\" has 3 answers",
        "q.toml:3: answer 2: \"\u20AC\" (U+20AC)",
        "q.toml:4: \"right\" is 9",
        "q.toml:5: unknown key \"extra\"",
        "q.toml:11: question line 1 is 70 characters long",
    };
    std::size_t from = 0;
    for (const char* message : expected) {
        std::size_t at = errors.find(message, from);
        ASSERT_NE(at, std::string::npos) << message << "\nin order in:\n" << errors;
        from = at;
    }
    EXPECT_EQ(ParseQuestionSource(source).Errors.size(), std::size(expected));
}

}  // namespace
