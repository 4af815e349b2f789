#include "console/terminal/terminal_glyphs.h"

#include <array>
#include <climits>
#include <cstring>
#include <cwchar>

#include "common/cp437.h"
#include "console/text_screen.h"

namespace {

// Line drawing for bytes 0xB0 to 0xDF: the VT100 letter of the nearest single-line piece (the
// terminal's line drawing has no double lines), a checker board for shades, a block for blocks.
constexpr char LineDrawing[] =
    "aaaxuuukkuxkjjjk"   // B0-BF
    "mvwtqnttmlvwtqnv"   // C0-CF
    "vwwmmllnnjl00000";  // D0-DF

// ASCII for the other bytes where the character set lacks their glyph: an accented letter's own
// letter, a sign of the same meaning or shape (arrows and triangles pointing right, left or up),
// and _ where there is none, which shows as ?: so a missing ½ or ² never reads as a digit, nor
// ß as a B.
constexpr char NoStandIn = '_';
constexpr char MissingGlyph = '?';
constexpr char LowStandIns[] =
    " ______*________"   // 00-0F
    "><_!__-_^_><__^_";  // 10-1F
constexpr char HighStandIns[] =
    "CueaaaaceeeiiiAA"    // 80-8F
    "E__ooouuyOU_____"    // 90-9F
    "aiounN__?____!\"\""  // A0-AF
    "________________"    // E0-EF
    "______/__..___# ";   // F0-FF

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

// The levels of the 256-colour palette: its 6x6x6 cube (16 to 231) and its grey ramp (232 to
// 255), as xterm defines them and the terminals that take 256 colours copy.
constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr std::uint32_t Rgb256(int index) {
    if (index >= 232) {
        auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    int cube = index - 16;
    return static_cast<std::uint32_t>(CubeLevels[cube / 36]) << 16 |
           static_cast<std::uint32_t>(CubeLevels[cube / 6 % 6]) << 8 |
           static_cast<std::uint32_t>(CubeLevels[cube % 6]);
}

constexpr long Distance(std::uint32_t a, std::uint32_t b) {
    long total = 0;
    for (int shift : {16, 8, 0}) {
        long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        total += d * d;
    }
    return total;
}

constexpr int NearestEntry(std::uint32_t rgb) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
        if (Distance(Rgb256(index), rgb) < Distance(Rgb256(best), rgb)) {
            best = index;
        }
    }
    return best;
}

// The entries nearest to the PC's 16 colours, worked out when the game is compiled: a cell's look
// is asked for at every cell drawn, and the search above takes thousands of steps.
constexpr auto NearestOfPc = [] {
    std::array<int, 16> nearest{};
    for (int colour = 0; colour < 16; ++colour) {
        nearest[colour] = NearestEntry(PcPalette[colour]);
    }
    return nearest;
}();

// The direct-colour terminal descriptions (xterm-direct and its kin) take colour numbers below 8
// as the terminal's own colours 0 to 7: the PC's black goes one step above, #010101, which no eye
// tells from black.
constexpr std::uint32_t DirectBlack = 0x010101;

Glyph AsciiStandIn(char standIn) {
    return {GlyphKind::Ascii,
            static_cast<unsigned char>(standIn == NoStandIn ? MissingGlyph : standIn)};
}

Glyph StandIn(std::uint8_t byte, bool lineDrawing) {
    if (byte < 0x20) {
        return AsciiStandIn(LowStandIns[byte]);
    }
    if (byte == 0x7F) {
        return AsciiStandIn(NoStandIn);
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
    return AsciiStandIn(HighStandIns[index]);
}

}  // namespace

bool LocaleCharsetHolds(char32_t codePoint) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(codePoint), &state);
    if (length == static_cast<std::size_t>(-1) || length == 0) {
        return false;
    }
    wchar_t back = 0;
    state = std::mbstate_t{};
    return std::mbrtowc(&back, bytes, length, &state) == length &&
           static_cast<char32_t>(back) == codePoint;
}

Glyph GlyphFor(std::uint8_t byte, CharsetHolds holds, bool lineDrawing) {
    char32_t codePoint = Cp437ToUnicode[byte];
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        return {GlyphKind::Ascii, codePoint};  // ASCII, and the blank of byte 0
    }
    if (holds(codePoint)) {
        return {GlyphKind::Character, codePoint};
    }
    return StandIn(byte, lineDrawing);
}

GlyphTable MakeGlyphTable(CharsetHolds holds, bool lineDrawing) {
    GlyphTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        table.Of[byte] = GlyphFor(static_cast<std::uint8_t>(byte), holds, lineDrawing);
    }
    return table;
}

int Nearest256(std::uint32_t rgb) {
    return NearestEntry(rgb);
}

int CursesColour(int pcColour, ColourMode mode) {
    switch (mode) {
        case ColourMode::Nearest256:
            return NearestOfPc[pcColour & 15];
        case ColourMode::Direct: {
            std::uint32_t rgb = PcPalette[pcColour & 15];
            return static_cast<int>(rgb < 8 ? DirectBlack : rgb);
        }
        default: {
            int colour = CursesOfPc[pcColour & 7];
            if ((pcColour & 8) != 0 && mode == ColourMode::Sixteen) {
                colour += 8;
            }
            return colour;
        }
    }
}

CellLook LookFor(std::uint8_t attr, ColourMode mode) {
    int foreground = AttrForeground(attr);
    int background = AttrBackground(attr);
    bool sixteen = mode != ColourMode::None && mode != ColourMode::Eight;
    CellLook look;
    look.Blink = AttrBlink(attr);
    look.Bold = (foreground & 8) != 0 && !sixteen;
    if (mode == ColourMode::None) {
        look.Reverse = background != 0;
        return look;
    }
    look.Foreground = CursesColour(foreground, mode);
    look.Background = CursesColour(background, mode);
    // Pair 0 is the terminal's own default colours, which may be anything (a light theme, say), so
    // the game's cells never use it: with 16 colours black on black has a pair of its own, and
    // with 8 it is the one combination left to pair 0, which the game never shows.
    int index = (sixteen ? foreground : foreground & 7) * 8 + background;
    look.Pair = static_cast<short>(index == 0 && sixteen ? BlackOnBlackPair : index);
    return look;
}

PairColours ColoursOfPair(short pair, ColourMode mode) {
    int index = pair == BlackOnBlackPair ? 0 : pair;
    return {CursesColour(index / 8, mode), CursesColour(index % 8, mode)};
}
