// Line input from any keys, as at the name prompt: every line that comes back holds at most 126
// characters and no control byte, the echo stays inside the game window and so does the cursor.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/testing/memory_device.h"
#include "game_window_checks.h"

namespace {

constexpr std::size_t LongestLine = 126;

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
    PrepareGameWindow();
    MoveTo(37, 3);  // where the name is typed, behind its prompt

    std::string keys(reinterpret_cast<const char*>(data), size);
    device.Type(keys + "\r");
    try {
        // Every Enter in the keys ends a line; the next line can bring back the one before it.
        while (device.KeysLeft() > 0) {
            String255 line = ReadLine();
            CheckLine(line.View());
            CheckGameWindow();
        }
    } catch (const ScriptExhausted&) {
        // The keys ended inside a key without a character: its scan code never came.
        CheckGameWindow();
    }
    return 0;
}
