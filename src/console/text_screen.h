#pragma once
// The 80x25 text screen: cells of one code page 437 byte and one attribute byte, an active
// window, a cursor and the current colours. Shared by every device; devices only show it.

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

// Attribute byte as on the PC: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
struct Cell {
    std::uint8_t Char = ' ';
    std::uint8_t Attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr std::uint8_t AttrForeground(std::uint8_t attr) {
    return attr & 0x0F;
}
inline constexpr std::uint8_t AttrBackground(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
inline constexpr bool AttrBlink(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

struct TextScreen {
    std::array<std::array<Cell, ScreenColumns>, ScreenRows> Cells{};
    // Rows written since the device last showed them (0-based).
    std::array<bool, ScreenRows> DirtyRows{};

    // The active window and the cursor, in 1-based screen coordinates.
    int WindowLeft = 1, WindowTop = 1, WindowRight = ScreenColumns, WindowBottom = ScreenRows;
    int CursorColumn = 1, CursorRow = 1;
    std::uint8_t TextAttr = 0x07;

    // What a byte 7 written to the screen asks for; the console turns it into a beep.
    int PendingBeeps = 0;

    Cell& At(int column, int row) {
        return Cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    const Cell& At(int column, int row) const {
        return Cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    void MarkAllDirty() { DirtyRows.fill(true); }
};

// Screen operations. Window-relative positions are 1-based, as are screen coordinates.
void ScreenReset(TextScreen& screen);  // blank light grey screen, whole-screen window
void ScreenSetWindow(TextScreen& screen, int left, int top, int right, int bottom);
void ScreenSetForeground(TextScreen& screen, int colour);
void ScreenSetBackground(TextScreen& screen, int colour);
void ScreenClearWindow(TextScreen& screen);
void ScreenClearToLineEnd(TextScreen& screen);
void ScreenMoveTo(TextScreen& screen, int column, int row);
void ScreenWrite(TextScreen& screen, std::string_view bytes);
