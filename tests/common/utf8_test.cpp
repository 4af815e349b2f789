#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, EncodesEachLengthAndDecodesItBack) {
    for (char32_t codePoint : {U'A', U'\u00E9', U'\u2554', U'\U0001F600', U'\U0010FFFF'}) {
        std::string utf8 = Utf8Of(codePoint);
        char32_t decoded = 0;
        EXPECT_EQ(DecodeUtf8(utf8, 0, decoded), utf8.size()) << utf8;
        EXPECT_EQ(static_cast<std::uint32_t>(decoded), static_cast<std::uint32_t>(codePoint));
    }
    EXPECT_EQ(Utf8Of(U'\u2554'), "\xE2\x95\x94");
}

TEST(Utf8, MalformedSequencesDecodeToNothing) {
    const std::string malformed[] = {
        "\x80",              // a stray continuation byte
        "\xC3",              // cut short
        "\xE2\x95",          // cut short
        "\xC0\xAF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xC3(",             // no continuation
    };
    for (const std::string& bytes : malformed) {
        char32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8(bytes, 0, codePoint), 0u) << ::testing::PrintToString(bytes);
    }
    char32_t codePoint = 0;
    EXPECT_EQ(DecodeUtf8("ab", 2, codePoint), 0u);  // past the end
}
