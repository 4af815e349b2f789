#include "console/text_screen.h"

namespace {

void FillRow(TextScreen& screen, int row, int fromColumn, int toColumn) {
    for (int column = fromColumn; column <= toColumn; ++column) {
        screen.At(column, row) = Cell{' ', screen.TextAttr};
    }
    screen.DirtyRows[static_cast<std::size_t>(row - 1)] = true;
}

// Moves the window's rows up by one; the new bottom row is blank in the current colours.
void ScrollWindowUp(TextScreen& screen) {
    for (int row = screen.WindowTop; row < screen.WindowBottom; ++row) {
        for (int column = screen.WindowLeft; column <= screen.WindowRight; ++column) {
            screen.At(column, row) = screen.At(column, row + 1);
        }
        screen.DirtyRows[static_cast<std::size_t>(row - 1)] = true;
    }
    FillRow(screen, screen.WindowBottom, screen.WindowLeft, screen.WindowRight);
}

void LineFeed(TextScreen& screen) {
    if (screen.CursorRow < screen.WindowBottom) {
        ++screen.CursorRow;
    } else {
        ScrollWindowUp(screen);
    }
}

void PutChar(TextScreen& screen, std::uint8_t ch) {
    screen.At(screen.CursorColumn, screen.CursorRow) = Cell{ch, screen.TextAttr};
    screen.DirtyRows[static_cast<std::size_t>(screen.CursorRow - 1)] = true;
    if (screen.CursorColumn < screen.WindowRight) {
        ++screen.CursorColumn;
    } else {
        screen.CursorColumn = screen.WindowLeft;
        LineFeed(screen);
    }
}

}  // namespace

void ScreenReset(TextScreen& screen) {
    screen = TextScreen{};
    screen.MarkAllDirty();
}

void ScreenSetWindow(TextScreen& screen, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right ||
        top > bottom) {
        return;
    }
    screen.WindowLeft = left;
    screen.WindowTop = top;
    screen.WindowRight = right;
    screen.WindowBottom = bottom;
    screen.CursorColumn = left;
    screen.CursorRow = top;
}

void ScreenSetForeground(TextScreen& screen, int colour) {
    std::uint8_t blink = colour >= 16 ? 0x80 : 0x00;
    screen.TextAttr = static_cast<std::uint8_t>((screen.TextAttr & 0x70) | blink | (colour & 0x0F));
}

void ScreenSetBackground(TextScreen& screen, int colour) {
    screen.TextAttr = static_cast<std::uint8_t>((screen.TextAttr & 0x8F) | ((colour & 0x07) << 4));
}

void ScreenClearWindow(TextScreen& screen) {
    for (int row = screen.WindowTop; row <= screen.WindowBottom; ++row) {
        FillRow(screen, row, screen.WindowLeft, screen.WindowRight);
    }
    screen.CursorColumn = screen.WindowLeft;
    screen.CursorRow = screen.WindowTop;
}

void ScreenClearToLineEnd(TextScreen& screen) {
    FillRow(screen, screen.CursorRow, screen.CursorColumn, screen.WindowRight);
}

void ScreenMoveTo(TextScreen& screen, int column, int row) {
    int screenColumn = screen.WindowLeft + column - 1;
    int screenRow = screen.WindowTop + row - 1;
    if (column < 1 || row < 1 || screenColumn > screen.WindowRight ||
        screenRow > screen.WindowBottom) {
        return;
    }
    screen.CursorColumn = screenColumn;
    screen.CursorRow = screenRow;
}

void ScreenWrite(TextScreen& screen, std::string_view bytes) {
    for (char c : bytes) {
        auto ch = static_cast<std::uint8_t>(c);
        switch (ch) {
            case 7:
                ++screen.PendingBeeps;
                break;
            case 8:
                if (screen.CursorColumn > screen.WindowLeft) {
                    --screen.CursorColumn;
                }
                break;
            case 10:
                LineFeed(screen);
                break;
            case 13:
                screen.CursorColumn = screen.WindowLeft;
                break;
            default:
                PutChar(screen, ch);
                break;
        }
    }
}
