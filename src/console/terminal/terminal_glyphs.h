#pragma once
// How a screen cell looks on a real terminal: the glyph of its code page 437 byte (Unicode, the
// terminal's own line drawing, or a readable ASCII stand-in) and the terminal colours of its
// attribute. Free of curses types so that the tables can be tested on their own.

#include <cstdint>

enum class GlyphKind {
    Unicode,      // Value is a Unicode code point
    LineDrawing,  // Value is the VT100 line-drawing letter (as in ACS_VLINE's 'x')
    Ascii,        // Value is a printable ASCII character
};

struct Glyph {
    GlyphKind Kind;
    char32_t Value;
};

// The glyph for a byte: its Unicode picture on a terminal that takes UTF-8, otherwise line
// drawing for lines, corners, tees, shades and blocks (ASCII boxes of - | + # where the
// terminal's line drawing is unusable) and ASCII for everything else. Never a control code.
Glyph GlyphFor(std::uint8_t byte, bool unicodeTerminal, bool lineDrawing = true);

// The colour modes a terminal offers.
enum class ColourMode {
    None,     // no colours: bright as bold, a coloured background as reverse video
    Eight,    // 8 colours: bright foregrounds as bold
    Sixteen,  // 16 colours or more: bright foregrounds as colours 8 to 15
};

// The curses colour number of PC colour 0..15 (bright only where the terminal has 16 colours).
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
    return mode == ColourMode::Sixteen ? 129 : mode == ColourMode::Eight ? 64 : 0;
}

struct PairColours {
    int Foreground, Background;  // curses colour numbers
};
PairColours ColoursOfPair(short pair, ColourMode mode);
