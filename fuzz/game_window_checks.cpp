#include "game_window_checks.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "game/game_window.h"

namespace {

constexpr std::uint8_t OutsideAttr = 0x47;  // light grey on red: what no game text is written in

}  // namespace

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool InsideWindow(int column, int row) {
    return column >= GameWindow.Left && column <= GameWindow.Right && row >= GameWindow.Top &&
           row <= GameWindow.Bottom;
}

void PrepareGameWindow() {
    SetBackground(4);
    ClearWindow();
    SetGameWindow();
    SetForeground(15);
    SetBackground(0);
    ClearWindow();
}

void CheckCursor() {
    const TextScreen& screen = ConsoleScreen();
    Check(InsideWindow(screen.CursorColumn, screen.CursorRow), "cursor inside the game window");
}

void CheckGameWindow() {
    CheckCursor();
    const TextScreen& screen = ConsoleScreen();
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            if (!InsideWindow(column, row)) {
                Check(cell.Char == ' ' && cell.Attr == OutsideAttr,
                      "nothing outside the game window changed");
            }
        }
    }
}
