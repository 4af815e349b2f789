#include "console/terminal/screen_reprint.h"

#include <curses.h>

#include <algorithm>

#include "common/utf8.h"
#include "console/terminal/terminfo_text.h"

namespace {

constexpr Cell Blank{' ', 0x07};

bool IsBlank(const Cell& cell) {
    return cell == Blank || (cell.Char == 0 && cell.Attr == 0x07);
}

int LastUsedColumn(const TextScreen& screen, int row) {
    for (int column = ScreenColumns; column >= 1; --column) {
        if (!IsBlank(screen.At(column, row))) {
            return column;
        }
    }
    return 0;
}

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

void AppendGlyph(std::string& out, std::uint8_t byte, bool unicodeTerminal) {
    Glyph glyph = GlyphFor(byte, unicodeTerminal);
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

}  // namespace

std::string ScreenReprint(const TextScreen& screen, ColourMode mode, bool unicodeTerminal,
                          int terminalColumns) {
    int lastRow = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        if (LastUsedColumn(screen, row) > 0) {
            lastRow = row;
        }
    }
    std::string out;
    for (int row = 1; row <= lastRow; ++row) {
        int columns = std::min(LastUsedColumn(screen, row), terminalColumns);
        int currentAttr = -1;
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = screen.At(column, row);
            if (cell.Attr != currentAttr) {
                AppendLook(out, cell.Attr, mode);
                currentAttr = cell.Attr;
            }
            AppendGlyph(out, cell.Char, unicodeTerminal);
        }
        AppendCapability(out, "sgr0");
        out += "\r\n";
    }
    return out;
}
