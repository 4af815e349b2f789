#include "common/text_helpers.h"

#include <charconv>

String255 NumberText(std::int16_t n) {
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<int>(n));
    (void)ec;  // seven characters always hold a 16-bit number
    return String255(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

String255 PadRight(std::string_view s, int width, char ch) {
    String255 out(s);
    if (static_cast<int>(s.size()) <= width) {
        for (int i = static_cast<int>(s.size()); i <= width; ++i) {
            out += ch;
        }
    }
    return out;
}

char AsciiLower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        ch = AsciiLower(ch);
    }
    return out;
}

int DigitValue(char ch, int base) {
    int value = -1;
    if (ch >= '0' && ch <= '9') {
        value = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
        value = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
        value = ch - 'a' + 10;
    }
    return value < base ? value : -1;
}
