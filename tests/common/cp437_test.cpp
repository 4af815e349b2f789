#include "common/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, EveryByteHasAGlyphThatMapsBack) {
    for (int byte = 1; byte < 256; ++byte) {
        char32_t glyph = Cp437ToUnicode[byte];
        EXPECT_GE(glyph, 0x20u) << byte;  // never a control code
        EXPECT_NE(glyph, 0x7Fu) << byte;
        EXPECT_EQ(UnicodeToCp437(glyph), byte) << byte;
    }
    EXPECT_EQ(Cp437ToUnicode[0], U' ');
}

TEST(Cp437, KnownGlyphs) {
    EXPECT_EQ(Cp437ToUnicode[0xC9], U'\u2554');  // double top-left corner
    EXPECT_EQ(Cp437ToUnicode[0xCD], U'\u2550');
    EXPECT_EQ(Cp437ToUnicode[0x01], U'\u263A');
    EXPECT_EQ(Cp437ToUnicode[0x7F], U'\u2302');
    EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);  // e acute
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);    // no euro sign
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}
