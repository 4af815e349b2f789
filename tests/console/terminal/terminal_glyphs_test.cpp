#include "console/terminal/terminal_glyphs.h"

#include <gtest/gtest.h>

#include <set>

#include "common/cp437.h"

namespace {

TEST(TerminalGlyphsTest, AUnicodeTerminalGetsEveryBytesOwnGlyph) {
    for (int byte = 0; byte < 256; ++byte) {
        Glyph glyph = GlyphFor(static_cast<std::uint8_t>(byte), true);
        EXPECT_EQ(glyph.Kind, GlyphKind::Unicode) << "byte " << byte;
        EXPECT_EQ(glyph.Value, Cp437ToUnicode[byte]) << "byte " << byte;
        EXPECT_GE(glyph.Value, 0x20u) << "byte " << byte << " would be a control code";
        EXPECT_NE(glyph.Value, 0x7Fu) << "byte " << byte;
    }
}

TEST(TerminalGlyphsTest, OtherTerminalsGetLineDrawingOrPrintableAscii) {
    // The letters the terminal's line drawing knows (VT100 graphics).
    const std::set<char32_t> lineLetters = {'a', 'j', 'k', 'l', 'm', 'n', 'q',
                                            't', 'u', 'v', 'w', 'x', '0'};
    for (int byte = 0; byte < 256; ++byte) {
        Glyph glyph = GlyphFor(static_cast<std::uint8_t>(byte), false);
        bool isLine = byte >= 0xB0 && byte <= 0xDF;
        if (isLine) {
            EXPECT_EQ(glyph.Kind, GlyphKind::LineDrawing) << "byte " << byte;
            EXPECT_TRUE(lineLetters.contains(glyph.Value)) << "byte " << byte;
        } else {
            EXPECT_EQ(glyph.Kind, GlyphKind::Ascii) << "byte " << byte;
            EXPECT_GE(glyph.Value, 0x20u) << "byte " << byte;
            EXPECT_LE(glyph.Value, 0x7Eu) << "byte " << byte;
        }
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(glyph.Value, static_cast<char32_t>(byte)) << "ASCII stays itself";
        }
    }
}

TEST(TerminalGlyphsTest, FallbackPiecesFollowTheShapeOfTheLine) {
    struct Case {
        std::uint8_t Byte;
        GlyphKind Kind;
        char Value;
    };
    const Case cases[] = {
        {0xC9, GlyphKind::LineDrawing, 'l'}, {0xDA, GlyphKind::LineDrawing, 'l'},
        {0xBB, GlyphKind::LineDrawing, 'k'}, {0xBF, GlyphKind::LineDrawing, 'k'},
        {0xC8, GlyphKind::LineDrawing, 'm'}, {0xC0, GlyphKind::LineDrawing, 'm'},
        {0xBC, GlyphKind::LineDrawing, 'j'}, {0xD9, GlyphKind::LineDrawing, 'j'},
        {0xBA, GlyphKind::LineDrawing, 'x'}, {0xB3, GlyphKind::LineDrawing, 'x'},
        {0xCD, GlyphKind::LineDrawing, 'q'}, {0xC4, GlyphKind::LineDrawing, 'q'},
        {0xCC, GlyphKind::LineDrawing, 't'}, {0xB9, GlyphKind::LineDrawing, 'u'},
        {0xCB, GlyphKind::LineDrawing, 'w'}, {0xCA, GlyphKind::LineDrawing, 'v'},
        {0xCE, GlyphKind::LineDrawing, 'n'}, {0xB1, GlyphKind::LineDrawing, 'a'},
        {0xDB, GlyphKind::LineDrawing, '0'}, {0x82, GlyphKind::Ascii, 'e'},
        {0x80, GlyphKind::Ascii, 'C'},       {0x9A, GlyphKind::Ascii, 'U'},
        {0xE1, GlyphKind::Ascii, 'B'},       {0xF8, GlyphKind::Ascii, 'o'},
        {0x00, GlyphKind::Ascii, ' '},       {0x1A, GlyphKind::Ascii, '>'},
        {0xFF, GlyphKind::Ascii, ' '},
    };
    for (const Case& c : cases) {
        Glyph glyph = GlyphFor(c.Byte, false);
        EXPECT_EQ(glyph.Kind, c.Kind) << "byte " << int(c.Byte);
        EXPECT_EQ(glyph.Value, static_cast<char32_t>(c.Value)) << "byte " << int(c.Byte);
    }
}

TEST(TerminalGlyphsTest, PcColoursMapToCursesColours) {
    const int expected8[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(CursesColour(colour, ColourMode::Eight), expected8[colour]) << colour;
        int bright = colour >= 8 ? 8 : 0;
        EXPECT_EQ(CursesColour(colour, ColourMode::Sixteen), expected8[colour] + bright) << colour;
    }
}

TEST(TerminalGlyphsTest, AttributesBecomeLooks) {
    struct Case {
        std::uint8_t Attr;
        ColourMode Mode;
        int Foreground, Background;
        bool Bold, Blink, Reverse;
    };
    const Case cases[] = {
        {0x4F, ColourMode::Sixteen, 15, 1, false, false, false},  // white on red
        {0x4F, ColourMode::Eight, 7, 1, true, false, false},
        {0x07, ColourMode::Sixteen, 7, 0, false, false, false},
        {0x1E, ColourMode::Sixteen, 11, 4, false, false, false},  // yellow on blue
        {0x8C, ColourMode::Sixteen, 9, 0, false, true, false},    // blinking light red
        {0xEF, ColourMode::Eight, 7, 3, true, true,
         false},  // background 14 shows as brown (curses 3)
        {0x4F, ColourMode::None, 7, 0, true, false, true},
        {0x07, ColourMode::None, 7, 0, false, false, false},
    };
    for (const Case& c : cases) {
        CellLook look = LookFor(c.Attr, c.Mode);
        std::string which =
            "attr " + std::to_string(c.Attr) + " mode " + std::to_string(int(c.Mode));
        if (c.Mode != ColourMode::None) {
            EXPECT_EQ(look.Foreground, c.Foreground) << which;
            EXPECT_EQ(look.Background, c.Background) << which;
        }
        EXPECT_EQ(look.Bold, c.Bold) << which;
        EXPECT_EQ(look.Blink, c.Blink) << which;
        EXPECT_EQ(look.Reverse, c.Reverse) << which;
    }
}

TEST(TerminalGlyphsTest, EachColourCombinationHasItsOwnPair) {
    for (ColourMode mode : {ColourMode::Eight, ColourMode::Sixteen}) {
        std::set<short> pairs;
        int foregrounds = mode == ColourMode::Sixteen ? 16 : 8;
        for (int fg = 0; fg < foregrounds; ++fg) {
            for (int bg = 0; bg < 8; ++bg) {
                CellLook look = LookFor(static_cast<std::uint8_t>(bg << 4 | fg), mode);
                ASSERT_GE(look.Pair, 0);
                ASSERT_LT(look.Pair, PairsFor(mode));
                pairs.insert(look.Pair);
                PairColours colours = ColoursOfPair(look.Pair, mode);
                EXPECT_EQ(colours.Foreground, look.Foreground) << "fg " << fg << " bg " << bg;
                EXPECT_EQ(colours.Background, look.Background) << "fg " << fg << " bg " << bg;
            }
        }
        EXPECT_EQ(pairs.size(), static_cast<std::size_t>(foregrounds * 8));
        EXPECT_NE(LookFor(0x07, mode).Pair, 0) << "light grey on black has its own pair";
        EXPECT_EQ(LookFor(0x00, mode).Pair, mode == ColourMode::Sixteen ? BlackOnBlackPair : 0)
            << "pair 0 is the terminal's default colours";
    }
}

}  // namespace
