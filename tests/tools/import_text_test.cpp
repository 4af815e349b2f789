// Texts from spreadsheets and trivia files made fit for the game's screen, character references
// decoded, and the places the right answers are given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/questions/html_entities.h"
#include "tools/questions/import_text.h"
#include "tools/questions/question_import.h"

namespace {

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        out += (out.empty() ? "" : " | ") + text;
    }
    return out;
}

const std::string Sixty(60, 'x');

TEST(ImportText, QuestionsAreFittedToTwoLinesAndNeverCut) {
    struct Case {
        const char* Label;
        std::string In;
        std::string Lines;     // joined with " | "
        std::string Problems;  // joined with " | "
        int Replaced = 0;
    } cases[] = {
        {"one line, spaces trimmed", "  What is 6 x 7?  ", "What is 6 x 7?", ""},
        {"60 characters stay one line", Sixty, Sixty, ""},
        {"61 split at the last space that fits", Sixty.substr(0, 55) + " abcde",
         Sixty.substr(0, 55) + " | abcde", ""},
        {"the last space that leaves at most 60",
         "In which country is the city of Timbuktu, once a centre of Islamic learning, found "
         "today?",
         "In which country is the city of Timbuktu, once a centre of | Islamic learning, found "
         "today?",
         ""},
        {"a space at the 61st character still divides", Sixty + " end", Sixty + " | end", ""},
        {"runs of spaces at the split are dropped", "aaaa   " + Sixty, "aaaa | " + Sixty, ""},
        {"two full lines", Sixty + " " + Sixty, Sixty + " | " + Sixty, ""},
        {"one character too many", Sixty + " " + Sixty + "x", "",
         "question is 122 characters long and does not fit in two lines of at most 60 (divided "
         "at a space)"},
        {"no space to divide at", std::string(70, 'y'), "",
         "question is 70 characters long and does not fit in two lines of at most 60 (divided "
         "at a space)"},
        {"a line end is where the second line starts", "Finish the saying:\r\n  \"Don't\"",
         "Finish the saying: | \"Don't\"", ""},
        {"a lone CR is a line end too", "a\rb", "a | b", ""},
        {"three lines", "a\nb\nc", "", "question has 3 lines; a question has one or two"},
        {"a given line that is too long", "a\n" + Sixty + "zz", "",
         "question line 2 is 62 characters long; at most 60 fit"},
        {"typographic characters made plain", "Don\u2019t \u201cstop\u201d \u2013 ever\u2026",
         "Don't \"stop\" - ever...", "", 5},
        {"the ellipsis counts three characters", std::string(58, 'a') + "\u2026", "",
         "question is 61 characters long and does not fit in two lines of at most 60 (divided "
         "at a space)",
         1},
        {"no line is divided at a no-break space", std::string(55, 'a') + " capitale\u00a0?",
         std::string(55, 'a') + " | capitale ?", "", 1},
        {"narrow no-break spaces too", "Prix\u202f?", "Prix ?", "", 1},
        {"a second line would start with a marker, so an earlier space",
         std::string(50, 'a') + " bb ;cccccccccc", std::string(50, 'a') + " | bb ;cccccccccc", ""},
        {"the first line starts with the blank-line marker", ";-) or not?", "",
         "question starts with \";\", which the game takes for the blank-line marker: an empty "
         "line would be shown instead"},
        {"a given second line starts with the hidden-line marker", "First\n\\second", "",
         "question line 2 starts with \"\\\", which the game takes for the hidden-line marker: "
         "the line would not be shown"},
        {"characters code page 437 lacks, each named once", "\u20ac5 or \u20ac6 \x01?", "",
         "question: \"\u20ac\" (U+20AC) has no code page 437 character | question: \"\x01\" "
         "(U+0001) has no code page 437 character"},
        {"a tab inside", "a\tb", "", "question: \"\t\" (U+0009) has no code page 437 character"},
        {"empty", " \r\n ", "", "question is empty"},
        {"not UTF-8", "caf\xe9", "", "question is not UTF-8"},
    };
    for (const Case& c : cases) {
        FittedText fitted = FitQuestion(c.In, "question");
        EXPECT_EQ(Joined(fitted.Lines), c.Lines) << c.Label;
        EXPECT_EQ(Joined(fitted.Problems), c.Problems) << c.Label;
        EXPECT_EQ(fitted.Replaced, c.Replaced) << c.Label;
    }
}

TEST(ImportText, AnswersAreOneLineOfAtMostThirty) {
    struct Case {
        std::string In;
        std::string Line;
        std::string Problems;
    } cases[] = {
        {" Paris ", "Paris", ""},
        {std::string(30, 'a'), std::string(30, 'a'), ""},
        {std::string(31, 'a'), "", "answer2 is 31 characters long; at most 30 fit"},
        {"New\nYork", "", "answer2 holds a line end; an answer is one line"},
        {";-)", ";-)", ""},  // answers have no markers
        {"", "", "answer2 is empty"},
        {"\u2014", "-", ""},
    };
    for (const Case& c : cases) {
        FittedText fitted = FitAnswer(c.In, "answer2");
        EXPECT_EQ(Joined(fitted.Lines), c.Line) << c.In;
        EXPECT_EQ(Joined(fitted.Problems), c.Problems) << c.In;
    }
}

TEST(HtmlEntities, NamedAndNumericReferencesAreDecoded) {
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"&quot;Am&eacute;lie&quot; &amp; &#039;Ha&#39;", "\"Amélie\" & 'Ha'"},
        {"&lt;b&gt; &apos;", "<b> '"},
        {"&nbsp;&iexcl;&yuml;&Agrave;&szlig;", "\u00a0¡ÿÀß"},
        {"&rsquo;&ldquo;&rdquo;&hellip;&ndash;&mdash;&euro;&pi;&Omega;&hearts;",
         "\u2019\u201c\u201d\u2026\u2013\u2014€πΩ♥"},
        {"&#xE9;&#XE9;&#233;&#x1F600;", "ééé\U0001F600"},
        {"&#146;&#150;", "\u2019\u2013"},  // as browsers read 128 to 159: Windows-1252
        {"&#0;&#xD800;&#x110000;", "\uFFFD\uFFFD\uFFFD"},
        {"AT&T &unknown; &amp &; &#; &#x; &#12a; a & b",
         "AT&T &unknown; &amp &; &#; &#x; &#12a; a & b"},
        {"&Eacute;&eacute;", "Éé"},
        {"&amp;quot;", "&quot;"},  // decoded once only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeHtmlEntities(c.In), c.Out) << c.In;
    }
}

TEST(RightAnswerPlaces, EachPlaceGetsAQuarterAndNoneComesFourTimesInARow) {
    for (std::uint64_t seed : {0ull, 1ull, 0xCBF29CE484222325ull, 123456789ull}) {
        for (std::size_t count = 0; count <= 41; ++count) {
            std::vector<int> places = RightAnswerPlaces(count, seed);
            ASSERT_EQ(places.size(), count);
            EXPECT_EQ(places, RightAnswerPlaces(count, seed)) << "the same seed, the same places";
            int counts[5] = {};
            int run = 0;
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_GE(places[i], 1);
                ASSERT_LE(places[i], 4);
                ++counts[places[i]];
                run = i > 0 && places[i] == places[i - 1] ? run + 1 : 1;
                EXPECT_LE(run, 3) << "seed " << seed << ", " << count << " places";
            }
            for (int place = 1; place <= 4; ++place) {
                EXPECT_LE(std::abs(4 * counts[place] - static_cast<int>(count)), 4)
                    << "seed " << seed << ", " << count << " places, place " << place;
            }
        }
    }
    // Another order for another file: the places are not a fixed pattern.
    EXPECT_NE(RightAnswerPlaces(40, 1), RightAnswerPlaces(40, 2));
}

}  // namespace
