// Outside text made safe for a message line.

#include "common/message_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(MessageText, Utf8KeepsItsGlyphsAndEscapesControlsAndInvisibleCharacters) {
    struct Case {
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"plain text, \\ and \"quotes\"", "plain text, \\ and \"quotes\""},
        {"\x1b]0;PWNED\x07\x1b[2J", "\\u001b]0;PWNED\\u0007\\u001b[2J"},
        {"two\nlines\r\n", "two\\u000alines\\u000d\\u000a"},
        {"tab\tdel\x7f", "tab\\u0009del\\u007f"},
        {"C1 \xC2\x85 \xC2\x9B", "C1 \\u0085 \\u009b"},
        {"no-break\xC2\xA0space, soft\xC2\xADhyphen", "no-break\\u00a0space, soft\\u00adhyphen"},
        {"line\xE2\x80\xA8separator, \xE2\x80\xAE"
         "override, zero\xE2\x80\x8Bwidth",
         "line\\u2028separator, \\u202eoverride, zero\\u200bwidth"},
        {"bom\xEF\xBB\xBF, private \xEE\x80\x80, tag \xF3\xA0\x80\x81",
         "bom\\ufeff, private \\ue000, tag \\U000e0001"},
        {"not UTF-8: \xFF\xC3", "not UTF-8: \\xff\\xc3"},
        {"caf\xC3\xA9 \xE2\x99\xAA \xE2\x94\x82", "caf\xC3\xA9 \xE2\x99\xAA \xE2\x94\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableUtf8(c.Text), c.Shown) << c.Shown;
    }
}

TEST(MessageText, BytesOfNoKnownEncodingShowPrintableAsciiAndEscapeEveryOtherByte) {
    struct Case {
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"/home/ada/games ~!\"#$%&'()*+,-.:;<=>?@[]^_`{|}",
         "/home/ada/games ~!\"#$%&'()*+,-.:;<=>?@[]^_`{|}"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
        {"tab\tnew\nline\r", "tab\\x09new\\x0Aline\\x0D"},
        {"unit\x1f space \x20 tilde \x7e", "unit\\x1F space   tilde ~"},
        {"del\x7f", "del\\x7F"},
        {"C1 \x80\x9b, Latin-1 \xe9, UTF-8 \xc3\xa9, \xff",
         "C1 \\x80\\x9B, Latin-1 \\xE9, UTF-8 \\xC3\\xA9, \\xFF"},
        {"back\\slash", "back\\x5Cslash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapedForMessage(c.Text), c.Shown) << c.Shown;
    }
}

TEST(MessageText, AMessageLineIsOneLine) {
    std::ostringstream stream;
    WriteMessageLine(stream, "a.toml:2: \"first\nsecond\"");
    EXPECT_EQ(stream.str(), "a.toml:2: \"first\\u000asecond\"\n");
}

}  // namespace
