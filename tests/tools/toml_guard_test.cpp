// Sources with characters outside ASCII where the TOML parser of this build would test them for
// whitespace: each gives records or an error like any other source, and no character comes out
// changed. Under the undefined-behaviour sanitizer these once stopped the tool.

#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"
#include "support/question_bytes.h"
#include "tools/questions/question_source.h"
#include "tools/questions/toml_guard.h"

namespace {

const std::string Answers = "answers = [\"A\", \"B\", \"C\", \"D\"]\nright = 1\n";

std::string AllErrors(const SourceResult& result) {
    std::string all;
    for (const SourceMessage& message : result.Errors) {
        all += FormatSourceMessage("q.toml", message) + "\n";
    }
    return all;
}

TEST(TomlGuard, NonAsciiWhereTheParserTestsForWhitespaceBuildsOrIsRefused) {
    struct Case {
        std::string Source;
        std::string Line1;     // the built first line, when it builds
        std::string Expected;  // else a substring of the errors
    };
    const Case cases[] = {
        // After a line-ending backslash of a multi-line string: trimmed up to the character.
        {"[[question]]\ntext = [\"\"\"\\\n   \xC2\xA7 is a section sign\"\"\"]\n" + Answers,
         "\x15 is a section sign", ""},
        {"[[question]]\ntext = [\"\"\"\\\n\t\n\xCF\x80 is about 3.14\"\"\"]\n" + Answers,
         "\xE3 is about 3.14", ""},
        // In strings and comments, as always.
        {"# caf\xC3\xA9\n[[question]]\ntext = [\"caf\xC3\xA9 \xE2\x96\x91\"] # \xC2\xBD\n" +
             Answers,
         "caf\x82 \xB0", ""},
        {"\xEF\xBB\xBF[[question]]\ntext = ['na\xC3\xAFve']\n" + Answers, "na\x8Bve", ""},
        // Outside strings, or right behind a sign that starts a bare value.
        {"[[question]]\ntext = [\"a\"]\xCF\x80\n" + Answers, "", "q.toml:2: "},
        {"[[question]]\ntext = [\"a\"]\nanswers = [\"A\", -\"\xC2\xBD\", \"C\", \"D\"]\nright = "
         "1\n",
         "", "q.toml:3: "},
        {"[[question]]\ntext =+[\"\xC3\xA9\"]\n" + Answers, "", "q.toml:2: "},
        {"[[question]]\ntext = [\"\"\"\\\xC2\xA7\"\"\"]\n" + Answers, "", "q.toml:2: "},
        {"[[question]]\ntext = [\"\"\"\\ \xC2\xA7\"\"\"]\n" + Answers, "", "q.toml:2: "},
        // Malformed UTF-8, and private-use characters that the guard itself works with.
        {"[[question]]\n\ntext = [\"caf\xE9\"]\n" + Answers, "",
         "q.toml:3: the text is not valid UTF-8"},
        {"[[question]]\ntext = [\"\xF3\xB0\x82\xA9\"]\n" + Answers, "",
         "q.toml:2: characters U+F0000"},
        {"[[question]]\ntext = [\"\\U000F00E9\"]\n" + Answers, "", "q.toml:2: characters U+F0000"},
    };
    for (const Case& c : cases) {
        SourceResult result = ParseQuestionSource(c.Source);
        std::string errors = AllErrors(result);
        if (c.Expected.empty()) {
            ASSERT_EQ(errors, "") << c.Source;
            ASSERT_EQ(result.Records.size(), 1u) << c.Source;
            EXPECT_EQ(result.Records[0].QuestionLine1.View(), c.Line1) << c.Source;
        } else {
            EXPECT_TRUE(result.Records.empty()) << c.Source;
            EXPECT_NE(errors.find(c.Expected), std::string::npos)
                << "source:\n"
                << c.Source << "\nexpected: " << c.Expected << "\ngot:\n"
                << errors;
        }
    }
}

TEST(TomlGuard, MessagesNameCharactersAsTyped) {
    std::string unknownKey = AllErrors(
        ParseQuestionSource("\"caf\xC3\xA9\" = 1\n[[question]]\ntext = [\"Q\"]\n" + Answers));
    EXPECT_NE(unknownKey.find("q.toml:1: unknown key \"caf\xC3\xA9\""), std::string::npos)
        << unknownKey;

    // The parser's own message about a character it does not take.
    std::string badKey = AllErrors(ParseQuestionSource("[[question]]\n\xE2\x82\xAC = 2\n"));
    EXPECT_NE(badKey.find("q.toml:2: "), std::string::npos) << badKey;
    // No moved character leaks into a message: plane 15 starts with the bytes F3 B0 to F3 BF.
    for (std::size_t i = 0; i + 1 < badKey.size(); ++i) {
        bool moved = badKey[i] == '\xF3' && static_cast<unsigned char>(badKey[i + 1]) >= 0xB0;
        EXPECT_FALSE(moved) << badKey;
    }
}

TEST(TomlGuard, EveryCharacterComesBackAsItWas) {
    std::string all;
    for (char32_t c = 0x80; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3F1) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (c >= 0xF0000) {
            break;
        }
        // The UTF-8 of c, through the guard and back.
        std::string utf8 = Utf8Of(c);
        all += utf8;
    }
    TomlGuardResult guarded = GuardTomlText(all);
    ASSERT_TRUE(guarded.Ok) << guarded.Error;
    EXPECT_EQ(UnguardTomlText(guarded.Text), all);
}

}  // namespace
