// Line input from any keys, as at the name prompt: every line that comes back holds at most 126
// characters and no control byte, the echo stays inside the game window and so does the cursor.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/memory_device.h"

namespace {

constexpr int WindowLeft = 6, WindowTop = 12, WindowRight = 74, WindowBottom = 25;
constexpr std::uint8_t OutsideAttr = 0x47;  // light grey on red: what no echo is written in
constexpr std::size_t LongestLine = 126;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool InsideWindow(int column, int row) {
    return column >= WindowLeft && column <= WindowRight && row >= WindowTop && row <= WindowBottom;
}

void CheckScreen() {
    const TextScreen& screen = ConsoleScreen();
    Check(InsideWindow(screen.CursorColumn, screen.CursorRow), "cursor inside the game window");
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (!InsideWindow(column, row)) {
                const Cell& cell = screen.At(column, row);
                Check(cell.Char == ' ' && cell.Attr == OutsideAttr,
                      "nothing outside the game window changed");
            }
        }
    }
}

void CheckLine(std::string_view line) {
    Check(line.size() <= LongestLine, "a line holds at most 126 characters");
    for (char c : line) {
        auto byte = static_cast<std::uint8_t>(c);
        Check(byte >= 32 && byte != 127, "no control byte in a line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryDevice device;
    ConsoleStart(device);
    SetBreakCheck(false);
    SetBackground(4);
    ClearWindow();
    SetWindow(WindowLeft, WindowTop, WindowRight, WindowBottom);
    SetForeground(15);
    SetBackground(0);
    ClearWindow();
    MoveTo(37, 3);  // where the name is typed, behind its prompt

    std::string keys(reinterpret_cast<const char*>(data), size);
    device.Type(keys + "\r");
    try {
        // Every Enter in the keys ends a line; the next line can bring back the one before it.
        while (device.KeysLeft() > 0) {
            String255 line = ReadLine();
            CheckLine(line.View());
            CheckScreen();
        }
    } catch (const ScriptExhausted&) {
        // The keys ended inside a key without a character: its scan code never came.
        CheckScreen();
    }
    return 0;
}
