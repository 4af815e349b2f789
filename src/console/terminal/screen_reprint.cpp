#include "console/terminal/screen_reprint.h"

#include <curses.h>

#include <algorithm>

#include "common/utf8.h"
#include "console/terminal/terminfo_text.h"

namespace {

void AppendLook(std::string& out, std::uint8_t attr, ColourMode mode) {
    CellLook look = LookFor(attr, mode);
    AppendCapability(out, "sgr0");
    if (look.Bold) {
        AppendCapability(out, "bold");
    }
    if (look.Blink) {
        AppendCapability(out, "blink");
    }
    if (look.Reverse) {
        AppendCapability(out, "rev");
    }
    if (mode != ColourMode::None) {
        AppendCapability(out, "setaf", look.Foreground);
        AppendCapability(out, "setab", look.Background);
    }
}

void AppendGlyph(std::string& out, std::uint8_t byte, bool unicodeTerminal, bool lineDrawing) {
    Glyph glyph = GlyphFor(byte, unicodeTerminal, lineDrawing);
    if (glyph.Kind != GlyphKind::LineDrawing) {
        AppendUtf8(out, glyph.Value);
        return;
    }
    chtype mapped = acs_map[glyph.Value & 0x7F] & A_CHARTEXT;
    if ((acs_map[glyph.Value & 0x7F] & A_ALTCHARSET) == 0 || mapped == 0) {
        out.push_back(mapped != 0 ? static_cast<char>(mapped) : '+');
        return;
    }
    AppendCapability(out, "smacs");
    out.push_back(static_cast<char>(mapped));
    AppendCapability(out, "rmacs");
}

// count steps of a relative cursor move: the parameterised capability, or its one-step form
// repeated.
void AppendMoves(std::string& out, const char* many, const char* one, int count) {
    if (count <= 0) {
        return;
    }
    if (TerminfoString(many) != nullptr) {
        AppendCapability(out, many, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        AppendCapability(out, one);
    }
}

}  // namespace

std::string ScreenReprint(const TextScreen& screen, ColourMode mode, bool unicodeTerminal,
                          bool lineDrawing, int terminalColumns) {
    int columns = std::min(ScreenColumns, terminalColumns);
    // A terminal that wraps as soon as its last column is written has moved to the next line
    // already.
    bool wrapsAtOnce = tigetflag("am") == 1 && tigetflag("xenl") != 1;
    std::string out;
    for (int row = 1; row <= ScreenRows; ++row) {
        int currentAttr = -1;
        // On such a terminal the last row's last cell would scroll the screen.
        int rowColumns =
            row == ScreenRows && wrapsAtOnce && columns == terminalColumns ? columns - 1 : columns;
        for (int column = 1; column <= rowColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            if (cell.Attr != currentAttr) {
                AppendLook(out, cell.Attr, mode);
                currentAttr = cell.Attr;
            }
            AppendGlyph(out, cell.Char, unicodeTerminal, lineDrawing);
        }
        AppendCapability(out, "sgr0");
        if (row < ScreenRows && !(wrapsAtOnce && columns == terminalColumns)) {
            out += "\r\n";
        }
    }
    // Back up to where the game left its cursor, as the PC's prompt came where the game stopped.
    out += "\r";
    AppendMoves(out, "cuu", "cuu1", ScreenRows - std::clamp(screen.CursorRow, 1, ScreenRows));
    AppendMoves(out, "cuf", "cuf1", std::clamp(screen.CursorColumn, 1, columns) - 1);
    return out;
}
