#include "console/terminal/terminal_glyphs.h"

#include "common/cp437.h"
#include "console/text_screen.h"

namespace {

// Line drawing for bytes 0xB0 to 0xDF: the VT100 letter of the nearest single-line piece (the
// terminal's line drawing has no double lines), a checker board for shades, a block for blocks.
constexpr char LineDrawing[] =
    "aaaxuuukkuxkjjjk"   // B0-BF
    "mvwtqnttmlvwtqnv"   // C0-CF
    "vwwmmllnnjl00000";  // D0-DF

// Readable ASCII for the other non-ASCII bytes, and for the pictures of the control bytes.
constexpr char LowStandIns[] =
    " oo****.ooomfdd*"   // 00-0F
    "><|!PS_|^v><L-^v";  // 10-1F
constexpr char HighStandIns[] =
    "CueaaaaceeeiiiAA"   // 80-8F
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--24!<>"   // A0-AF
    "aBGpSsutFTOd8fen"   // E0-EF
    "=+><||/~o..vn2# ";  // F0-FF

static_assert(sizeof LowStandIns == 33 && sizeof HighStandIns == 81 && sizeof LineDrawing == 49);

// ASCII boxes for the line-drawing letters: lines, corners and tees, shades and blocks.
struct AsciiBox {
    char Letter;
    char Ascii;
};
constexpr AsciiBox AsciiBoxes[] = {
    {'q', '-'}, {'x', '|'}, {'l', '+'}, {'k', '+'}, {'m', '+'}, {'j', '+'}, {'t', '+'},
    {'u', '+'}, {'v', '+'}, {'w', '+'}, {'n', '+'}, {'a', '#'}, {'0', '#'},
};

constexpr int CursesOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

Glyph GlyphFor(std::uint8_t byte, bool unicodeTerminal, bool lineDrawing) {
    if (unicodeTerminal) {
        return {GlyphKind::Unicode, Cp437ToUnicode[byte]};
    }
    if (byte >= 0x20 && byte < 0x7F) {
        return {GlyphKind::Ascii, byte};
    }
    if (byte < 0x20) {
        return {GlyphKind::Ascii, static_cast<unsigned char>(LowStandIns[byte])};
    }
    if (byte == 0x7F) {
        return {GlyphKind::Ascii, '^'};
    }
    if (byte >= 0xB0 && byte <= 0xDF) {
        char letter = LineDrawing[byte - 0xB0];
        if (!lineDrawing) {
            for (const AsciiBox& box : AsciiBoxes) {
                if (box.Letter == letter) {
                    return {GlyphKind::Ascii, static_cast<unsigned char>(box.Ascii)};
                }
            }
        }
        return {GlyphKind::LineDrawing, static_cast<unsigned char>(letter)};
    }
    int index = byte < 0xB0 ? byte - 0x80 : byte - 0xE0 + 0x30;
    return {GlyphKind::Ascii, static_cast<unsigned char>(HighStandIns[index])};
}

int CursesColour(int pcColour, ColourMode mode) {
    int colour = CursesOfPc[pcColour & 7];
    if ((pcColour & 8) != 0 && mode == ColourMode::Sixteen) {
        colour += 8;
    }
    return colour;
}

CellLook LookFor(std::uint8_t attr, ColourMode mode) {
    int foreground = AttrForeground(attr);
    int background = AttrBackground(attr);
    CellLook look;
    look.Blink = AttrBlink(attr);
    look.Bold = (foreground & 8) != 0 && mode != ColourMode::Sixteen;
    if (mode == ColourMode::None) {
        look.Reverse = background != 0;
        return look;
    }
    look.Foreground = CursesColour(foreground, mode);
    look.Background = CursesColour(background, mode);
    // Pair 0 is the terminal's own default colours, which may be anything (a light theme, say), so
    // the game's cells never use it: with 16 colours black on black has a pair of its own, and
    // with 8 it is the one combination left to pair 0, which the game never shows.
    int index = (mode == ColourMode::Sixteen ? foreground : foreground & 7) * 8 + background;
    look.Pair =
        static_cast<short>(index == 0 && mode == ColourMode::Sixteen ? BlackOnBlackPair : index);
    return look;
}

PairColours ColoursOfPair(short pair, ColourMode mode) {
    int index = pair == BlackOnBlackPair ? 0 : pair;
    return {CursesColour(index / 8, mode), CursesColour(index % 8, mode)};
}
