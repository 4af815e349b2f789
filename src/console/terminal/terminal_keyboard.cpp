#include "console/terminal/terminal_keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "console/terminal/curses_session.h"
#include "console/terminal/terminfo_text.h"

namespace {

struct KeyName {
    const char* Capability;
    std::uint8_t Scan;
};

constexpr KeyName TerminfoKeys[] = {
    {"kcuu1", ScanUp},   {"kcud1", ScanDown},   {"kcub1", ScanLeft},   {"kcuf1", ScanRight},
    {"khome", ScanHome}, {"kend", ScanEnd},     {"kich1", ScanInsert}, {"kdch1", ScanDelete},
    {"kpp", ScanPageUp}, {"knp", ScanPageDown}, {"kf1", ScanF1},       {"kf2", ScanF1 + 1},
    {"kf3", ScanF1 + 2}, {"kf4", ScanF1 + 3},   {"kf5", ScanF1 + 4},   {"kf6", ScanF1 + 5},
    {"kf7", ScanF1 + 6}, {"kf8", ScanF1 + 7},   {"kf9", ScanF1 + 8},   {"kf10", ScanF1 + 9},
    {"kf11", ScanF11},   {"kf12", ScanF12},
};

struct KeypadName {
    const char* Capability;
    char Char;
};

// The keypad keys of the terminal description, as the characters on their caps: Enter, the
// corners and centre of the 3x3 block, and the extended names of the rest. They come after the
// VT keypad set, which names the keys by their caps where a description names them by place.
constexpr KeypadName TerminfoKeypad[] = {
    {"kent", '\r'}, {"ka1", '7'},   {"ka2", '8'},   {"ka3", '9'},   {"kb1", '4'},   {"kb2", '5'},
    {"kb3", '6'},   {"kc1", '1'},   {"kc2", '2'},   {"kc3", '3'},   {"kpADD", '+'}, {"kpSUB", '-'},
    {"kpMUL", '*'}, {"kpDIV", '/'}, {"kpDOT", '.'}, {"kpCMA", ','}, {"kpZRO", '0'},
};

// The typed character set when it is one byte per character: what bytes 0x80 to 0xFF stand for
// in the locale. False for UTF-8 and for plain ASCII, where typed bytes are read as UTF-8.
bool SingleByteCharset(char32_t (&upperHalf)[128]) {
    if (MB_CUR_MAX != 1) {
        return false;
    }
    bool any = false;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        wchar_t wide = 0;
        std::mbstate_t state{};
        std::size_t got = std::mbrtowc(&wide, &in, 1, &state);
        upperHalf[byte - 0x80] = got == 1 ? static_cast<char32_t>(wide) : 0;
        any = any || got == 1;
    }
    return any;
}

}  // namespace

void SetUpKeyboard(TerminalKeyboard& keyboard) {
    for (const KeyName& key : TerminfoKeys) {
        if (const char* bytes = TerminfoString(key.Capability)) {
            KeyDecoderAdd(keyboard.Decoder, bytes, key.Scan);
        }
    }
    KeyDecoderAddCommonSequences(keyboard.Decoder);
    for (const KeypadName& key : TerminfoKeypad) {
        if (const char* bytes = TerminfoString(key.Capability)) {
            KeyDecoderAddCharacter(keyboard.Decoder, bytes, static_cast<std::uint8_t>(key.Char));
        }
    }
    char32_t upperHalf[128];
    if (!Session().Unicode && SingleByteCharset(upperHalf)) {
        KeyDecoderUseSingleByteCharset(keyboard.Decoder, upperHalf);
    }
}

InputRead ReadKeyboardInput(TerminalKeyboard& keyboard, MonoTime at) {
    unsigned char bytes[256];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return InputRead::Done;
    }
    if (n <= 0) {
        return InputRead::Closed;
    }
    for (ssize_t i = 0; i < n; ++i) {
        KeyBytes out;
        KeyDecoderFeed(keyboard.Decoder, bytes[i], at, out);
        TypeAheadPush(keyboard.Keys, out);
    }
    return n == static_cast<ssize_t>(sizeof bytes) ? InputRead::Some : InputRead::Done;
}

void ExpireKeyboard(TerminalKeyboard& keyboard, MonoTime now) {
    KeyBytes out;
    KeyDecoderExpire(keyboard.Decoder, now, out);
    TypeAheadPush(keyboard.Keys, out);
}
