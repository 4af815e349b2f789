#include "tools/questions/toml_guard.h"

#include <cctype>

#include "common/utf8.h"

namespace {

constexpr char32_t MovedBy = 0xF0000;
constexpr char32_t FirstMoved = 0x80 + MovedBy;
constexpr char32_t LastMoved = 0xFFFF + MovedBy;
constexpr char32_t FirstPrivatePlane = 0xF0000;  // planes 15 and 16

// "\U000F" or "\U0010": an escape that would come out as a moved character.
bool EscapesPrivatePlane(std::string_view text, std::size_t i) {
    if (text.substr(i, 6).size() < 6 || text[i] != '\\' || text[i + 1] != 'U' ||
        text[i + 2] != '0' || text[i + 3] != '0') {
        return false;
    }
    char high = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 4])));
    char low = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 5])));
    return (high == '0' && low == 'F') || (high == '1' && low == '0');
}

TomlGuardResult Refuse(std::uint32_t line, std::string error) {
    TomlGuardResult result;
    result.Ok = false;
    result.Line = line;
    result.Error = std::move(error);
    return result;
}

}  // namespace

TomlGuardResult GuardTomlText(std::string_view text) {
    TomlGuardResult result;
    result.Text.reserve(text.size() + text.size() / 2);
    std::uint32_t line = 1;
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        result.Text += text.substr(0, 3);  // a byte order mark, which the parser skips
        i = 3;
    }
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (EscapesPrivatePlane(text, i)) {
                return Refuse(line, "characters U+F0000 to U+10FFFF (private use) are not allowed");
            }
            line += byte == '\n' ? 1 : 0;
            result.Text += text[i];
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) {
            return Refuse(line, "the text is not valid UTF-8");
        }
        if (codePoint >= FirstPrivatePlane) {
            return Refuse(line, "characters U+F0000 to U+10FFFF (private use) are not allowed");
        }
        AppendUtf8(result.Text, codePoint <= 0xFFFF ? codePoint + MovedBy : codePoint);
        i += length;
    }
    return result;
}

std::string UnguardTomlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        std::size_t length =
            static_cast<unsigned char>(text[i]) >= 0x80 ? DecodeUtf8(text, i, codePoint) : 0;
        if (length == 0) {
            out += text[i];
            ++i;
            continue;
        }
        if (codePoint >= FirstMoved && codePoint <= LastMoved) {
            AppendUtf8(out, codePoint - MovedBy);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}
