// Code page 437 <-> UTF-8 conversion of the question tool, for every byte.

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "common/cp437.h"
#include "tools/questions/cp437_text.h"

namespace {

std::string Byte(int value) {
    return std::string(1, static_cast<char>(value));
}

TEST(Cp437Text, EveryByteComesBackFromItsGlyph) {
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = Cp437ToUtf8(Byte(byte));
        Cp437Conversion back = Utf8ToCp437(utf8);
        ASSERT_TRUE(back.Ok) << "byte " << byte;
        // Byte 0 shows as a blank, the same glyph as the space, and so comes back as a space.
        int expected = byte == 0 ? 0x20 : byte;
        EXPECT_EQ(back.Bytes, Byte(expected)) << "byte " << byte;
    }
}

TEST(Cp437Text, ControlBytesBecomePictures) {
    EXPECT_EQ(Cp437ToUtf8(Byte(1)), "\u263A");
    EXPECT_EQ(Cp437ToUtf8(Byte(7)), "\u2022");
    EXPECT_EQ(Cp437ToUtf8(Byte(0x7F)), "\u2302");
    EXPECT_EQ(Cp437ToUtf8(Byte(0xB0)), "\u2591");
    EXPECT_EQ(Cp437ToUtf8(Byte(0xFF)), "\u00A0");
}

TEST(Cp437Text, CharactersWithoutGlyphAreAllNamed) {
    Cp437Conversion converted = Utf8ToCp437("5 \u20AC and \u4E2D and \U0001F600");
    EXPECT_FALSE(converted.Ok);
    EXPECT_FALSE(converted.InvalidUtf8);
    ASSERT_EQ(converted.MissingCodePoints.size(), 3u);
    EXPECT_EQ(converted.MissingCodePoints[0], U'\u20AC');
    EXPECT_EQ(converted.MissingCodePoints[1], U'\u4E2D');
    EXPECT_EQ(converted.MissingCodePoints[2], U'\U0001F600');
    EXPECT_EQ(CodePointName(U'\u20AC'), "U+20AC");
    EXPECT_EQ(CodePointName(U'\U0001F600'), "U+1F600");
}

TEST(Cp437Text, MalformedUtf8IsRefused) {
    const char* cases[] = {
        "\x80",              // a continuation byte alone
        "caf\xC3",           // a cut sequence
        "\xC0\xAF",          // an overlong slash
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    for (const char* text : cases) {
        Cp437Conversion converted = Utf8ToCp437(text);
        EXPECT_FALSE(converted.Ok) << testing::PrintToString(std::string(text));
        EXPECT_TRUE(converted.InvalidUtf8) << testing::PrintToString(std::string(text));
    }
}

TEST(Cp437Text, QuotedGlyphsOfEveryByteAreValidToml) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    std::string utf8 = Cp437ToUtf8(all);
    std::string document = "value = " + TomlQuoted(utf8) + "\n";
    toml::table table = toml::parse(document);
    EXPECT_EQ(table["value"].value<std::string>(), utf8);
}

TEST(Cp437Text, QuotingEscapesWhatTomlNeeds) {
    EXPECT_EQ(TomlQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(TomlQuoted("\\"), "\"\\\\\"");
    EXPECT_EQ(TomlQuoted("tab\there"), "\"tab\\u0009here\"");
    EXPECT_EQ(TomlQuoted("no\u00A0break"), "\"no\\u00A0break\"");
    EXPECT_EQ(TomlQuoted("\u00E9t\u00E9"), "\"\u00E9t\u00E9\"");
}

}  // namespace
