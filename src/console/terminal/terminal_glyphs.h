#pragma once
// How a screen cell looks on a real terminal: the glyph of its code page 437 byte (the character
// in the locale's character set, the terminal's own line drawing, or an ASCII stand-in) and the
// terminal colours of its attribute. Free of curses types so that the tables can be tested on
// their own.

#include <cstdint>

enum class GlyphKind {
    Character,    // Value is a Unicode code point that the locale's character set holds
    LineDrawing,  // Value is the VT100 line-drawing letter (as in ACS_VLINE's 'x')
    Ascii,        // Value is a printable ASCII character
};

struct Glyph {
    GlyphKind Kind;
    char32_t Value;
};

// Whether the terminal's character set holds a code point.
using CharsetHolds = bool (*)(char32_t codePoint);
// The locale's own set (LC_CTYPE): the code point goes through wcrtomb and comes back the same.
bool LocaleCharsetHolds(char32_t codePoint);

// The glyph for a byte: its own character wherever the character set holds it; otherwise line
// drawing for lines, corners, tees, shades and blocks (ASCII boxes of - | + # where the
// terminal's line drawing is unusable), and for the rest a stand-in that never reads as
// something else: an accented letter's own letter (é as e), an ASCII sign of the same meaning
// (¿ as ?, « as "), and ? for the rest (½, ², ß, π, ♥). Never a control code.
Glyph GlyphFor(std::uint8_t byte, CharsetHolds holds, bool lineDrawing = true);

// Every byte's glyph on one terminal, worked out once.
struct GlyphTable {
    Glyph Of[256];
};
GlyphTable MakeGlyphTable(CharsetHolds holds, bool lineDrawing);

// The colour modes a terminal offers.
enum class ColourMode {
    None,     // no colours: bright as bold, a coloured background as reverse video
    Eight,    // the terminal's 8 colours: bright foregrounds as bold
    Sixteen,  // the terminal's 16 colours: bright foregrounds as colours 8 to 15
    // The PC's own 16 colours, where the terminal's palette (which themes redefine) is not used:
    Nearest256,  // as the nearest entries of the 256-colour palette's cube and grey ramp
    Direct,      // as exact 24-bit values (colour numbers are 0xRRGGBB)
};

// The PC's 16 colours as its VGA text mode showed them, 0xRRGGBB.
inline constexpr std::uint32_t PcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The entry of the standard 256-colour palette (16 to 255, not the themed 0 to 15) nearest to
// a colour.
int Nearest256(std::uint32_t rgb);

// The curses colour number of PC colour 0..15 (bright only where the mode has 16 colours).
int CursesColour(int pcColour, ColourMode mode);

// What a PC attribute byte asks of the terminal.
struct CellLook {
    int Foreground = 7;  // curses colour numbers
    int Background = 0;
    bool Bold = false;
    bool Blink = false;
    bool Reverse = false;
    short Pair = 0;  // the colour pair set up for this look (0 where there are no colours)
};

CellLook LookFor(std::uint8_t attr, ColourMode mode);

// The colour pairs a mode needs, numbered as LookFor numbers them: foreground x 8 + background,
// and with 16 colours black on black as pair 128. Pair 0 stays the terminal's default colours.
inline constexpr short BlackOnBlackPair = 128;
inline constexpr int PairsFor(ColourMode mode) {
    return mode == ColourMode::None ? 0 : mode == ColourMode::Eight ? 64 : 129;
}

struct PairColours {
    int Foreground, Background;  // curses colour numbers
};
PairColours ColoursOfPair(short pair, ColourMode mode);
