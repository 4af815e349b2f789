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
