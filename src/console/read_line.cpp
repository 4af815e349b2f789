// Line input with the PC's editing keys. The line buffer outlives each call: what it held before
// (the erased characters, or on a fresh line the previous line typed) can be brought back.

#include <cstdint>

#include "console/console.h"
#include "console/control_bytes.h"

namespace {

constexpr std::size_t MaxLineLength = 126;

struct LineBuffer {
    char Chars[MaxLineLength] = {};
    std::size_t Known = 0;  // characters that Ctrl-D and Ctrl-F can bring back
};

// Outlives each call so that a line can be brought back; ConsoleStart empties it.
LineBuffer Buffer;

void EraseOne(std::size_t& length) {
    if (length > 0) {
        --length;
        WriteText("\b \b");
    }
}

void BringBackOne(std::size_t& length) {
    if (length < Buffer.Known) {
        WriteText(std::string_view(&Buffer.Chars[length], 1));
        ++length;
    }
}

}  // namespace

String255 ReadLine() {
    std::size_t length = 0;
    for (;;) {
        std::uint8_t key = ReadKeystroke();
        switch (key) {
            case 0:
                ReadKeystroke();  // the scan code of a key without a character
                break;
            case KeyBackspace:
            case KeyCtrlS:
                EraseOne(length);
                break;
            case KeyEsc:
            case KeyCtrlA:
                while (length > 0) {
                    EraseOne(length);
                }
                break;
            case KeyCtrlD:
                BringBackOne(length);
                break;
            case KeyCtrlF:
                while (length < Buffer.Known) {
                    BringBackOne(length);
                }
                break;
            case KeyEnter:
                WriteLine("");
                Buffer.Known = length;
                return String255(std::string_view(Buffer.Chars, length));
            default:
                if (key >= 32 && key != KeyDelete && length < MaxLineLength) {
                    Buffer.Chars[length] = static_cast<char>(key);
                    ++length;
                    if (length > Buffer.Known) {
                        Buffer.Known = length;
                    }
                    WriteText(std::string_view(&Buffer.Chars[length - 1], 1));
                }
                break;
        }
    }
}

void ResetLineBuffer() {
    Buffer = LineBuffer{};
}
