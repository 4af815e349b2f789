#include "console/terminal/terminal_glyphs.h"

#include <gtest/gtest.h>

#include <set>

#include "common/cp437.h"

namespace {

bool HoldsEverything(char32_t) {
    return true;
}
bool HoldsAscii(char32_t codePoint) {
    return codePoint < 0x80;
}
bool HoldsLatin1(char32_t codePoint) {
    return codePoint < 0x100;
}

TEST(TerminalGlyphsTest, AUnicodeTerminalGetsEveryBytesOwnGlyph) {
    for (int byte = 0; byte < 256; ++byte) {
        Glyph glyph = GlyphFor(static_cast<std::uint8_t>(byte), HoldsEverything);
        bool ascii = byte == 0 || (byte >= 0x20 && byte < 0x7F);
        EXPECT_EQ(glyph.Kind, ascii ? GlyphKind::Ascii : GlyphKind::Character) << "byte " << byte;
        EXPECT_EQ(glyph.Value, Cp437ToUnicode[byte]) << "byte " << byte;
        EXPECT_GE(glyph.Value, 0x20u) << "byte " << byte << " would be a control code";
        EXPECT_NE(glyph.Value, 0x7Fu) << "byte " << byte;
    }
}

// The stand-ins where the character set lacks a glyph: never a digit, and a letter only for an
// accented letter, its own letter.
TEST(TerminalGlyphsTest, AnAsciiTerminalGetsLineDrawingAndStandInsThatReadRight) {
    const std::set<char32_t> lineLetters = {'a', 'j', 'k', 'l', 'm', 'n', 'q',
                                            't', 'u', 'v', 'w', 'x', '0'};
    const std::set<int> accentedLetters = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
                                           0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
                                           0x90, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
                                           0x9A, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    for (int byte = 0; byte < 256; ++byte) {
        Glyph glyph = GlyphFor(static_cast<std::uint8_t>(byte), HoldsAscii);
        if (byte >= 0xB0 && byte <= 0xDF) {
            EXPECT_EQ(glyph.Kind, GlyphKind::LineDrawing) << "byte " << byte;
            EXPECT_TRUE(lineLetters.contains(glyph.Value)) << "byte " << byte;
            continue;
        }
        ASSERT_EQ(glyph.Kind, GlyphKind::Ascii) << "byte " << byte;
        EXPECT_GE(glyph.Value, 0x20u) << "byte " << byte;
        EXPECT_LE(glyph.Value, 0x7Eu) << "byte " << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(glyph.Value, static_cast<char32_t>(byte)) << "ASCII stays itself";
            continue;
        }
        char c = static_cast<char>(glyph.Value);
        EXPECT_FALSE(c >= '0' && c <= '9') << "byte " << byte << " stands in as a digit";
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        EXPECT_EQ(letter, accentedLetters.contains(byte))
            << "byte " << byte << " stands in as " << c;
    }
}

TEST(TerminalGlyphsTest, StandInsAndLineDrawingByCase) {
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
        {0xDB, GlyphKind::LineDrawing, '0'}, {0x82, GlyphKind::Ascii, 'e'},  // é
        {0x80, GlyphKind::Ascii, 'C'},       {0x9A, GlyphKind::Ascii, 'U'},  // Ç Ü
        {0xA4, GlyphKind::Ascii, 'n'},       {0xE1, GlyphKind::Ascii, '?'},  // ñ ß
        {0xAB, GlyphKind::Ascii, '?'},       {0xAC, GlyphKind::Ascii, '?'},  // ½ ¼
        {0xFD, GlyphKind::Ascii, '?'},       {0xFC, GlyphKind::Ascii, '?'},  // ² ⁿ
        {0xF8, GlyphKind::Ascii, '?'},       {0xEC, GlyphKind::Ascii, '?'},  // ° ∞
        {0x9C, GlyphKind::Ascii, '?'},       {0xE3, GlyphKind::Ascii, '?'},  // £ π
        {0xA8, GlyphKind::Ascii, '?'},       {0xAD, GlyphKind::Ascii, '!'},  // ¿ ¡
        {0xAE, GlyphKind::Ascii, '"'},       {0xF6, GlyphKind::Ascii, '/'},  // « ÷
        {0xFA, GlyphKind::Ascii, '.'},       {0xFE, GlyphKind::Ascii, '#'},  // · ■
        {0x1A, GlyphKind::Ascii, '>'},       {0x19, GlyphKind::Ascii, '?'},  // → ↓
        {0x00, GlyphKind::Ascii, ' '},       {0xFF, GlyphKind::Ascii, ' '},
        {0x03, GlyphKind::Ascii, '?'},       {0x7F, GlyphKind::Ascii, '?'},  // ♥ ⌂
    };
    for (const Case& c : cases) {
        Glyph glyph = GlyphFor(c.Byte, HoldsAscii);
        EXPECT_EQ(glyph.Kind, c.Kind) << "byte " << int(c.Byte);
        EXPECT_EQ(glyph.Value, static_cast<char32_t>(c.Value)) << "byte " << int(c.Byte);
    }
}

TEST(TerminalGlyphsTest, AGlyphTheCharacterSetHoldsIsSentAsItself) {
    GlyphTable latin1 = MakeGlyphTable(HoldsLatin1, true);
    for (std::uint8_t byte : {0x82, 0x81, 0xE1, 0xAB, 0xAC, 0xFD, 0xF8, 0x9C, 0xFF, 0x15}) {
        EXPECT_EQ(latin1.Of[byte].Kind, GlyphKind::Character) << "byte " << int(byte);
        EXPECT_EQ(latin1.Of[byte].Value, Cp437ToUnicode[byte]) << "byte " << int(byte);
    }
    // What Latin-1 lacks: double lines, Greek, the card suits.
    EXPECT_EQ(latin1.Of[0xCD].Kind, GlyphKind::LineDrawing);
    EXPECT_EQ(latin1.Of[0xE3].Value, U'?');
    EXPECT_EQ(latin1.Of[0x03].Value, U'?');
    // A set that holds the box pieces (KOI8-R, say) gets them as characters too.
    GlyphTable all = MakeGlyphTable(HoldsEverything, false);
    EXPECT_EQ(all.Of[0xCD].Kind, GlyphKind::Character);
    EXPECT_EQ(all.Of[0xCD].Value, U'═');
}

TEST(TerminalGlyphsTest, PcColoursMapToCursesColours) {
    const int expected8[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(CursesColour(colour, ColourMode::Eight), expected8[colour]) << colour;
        int bright = colour >= 8 ? 8 : 0;
        EXPECT_EQ(CursesColour(colour, ColourMode::Sixteen), expected8[colour] + bright) << colour;
    }
}

TEST(TerminalGlyphsTest, ThePcColoursNearestEntriesOfThe256ColourPalette) {
    // The cube's levels are 0, 95, 135, 175, 215 and 255; the grey ramp's 8 to 238 by 10.
    const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(Nearest256(PcPalette[colour]), expected[colour]) << "PC colour " << colour;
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
        // The PC's own colours: white on blue, light grey on black, yellow on brown.
        {0x1F, ColourMode::Direct, 0xFFFFFF, 0x0000AA, false, false, false},
        {0x07, ColourMode::Direct, 0xAAAAAA, 0x010101, false, false, false},
        {0x6E, ColourMode::Direct, 0xFFFF55, 0xAA5500, false, false, false},
        {0x1F, ColourMode::Nearest256, 231, 19, false, false, false},
        {0x07, ColourMode::Nearest256, 248, 16, false, false, false},
        {0x6E, ColourMode::Nearest256, 227, 130, false, false, false},
        {0x08, ColourMode::Nearest256, 240, 16, false, false, false},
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
    for (ColourMode mode :
         {ColourMode::Eight, ColourMode::Sixteen, ColourMode::Nearest256, ColourMode::Direct}) {
        std::set<short> pairs;
        bool sixteen = mode != ColourMode::Eight;
        int foregrounds = sixteen ? 16 : 8;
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
        EXPECT_EQ(LookFor(0x00, mode).Pair, sixteen ? BlackOnBlackPair : 0)
            << "pair 0 is the terminal's default colours";
    }
}

}  // namespace
