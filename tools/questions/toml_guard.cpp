#include "tools/questions/toml_guard.h"

#include <cctype>

namespace {

constexpr char32_t MovedBy = 0xF0000;
constexpr char32_t FirstMoved = 0x80 + MovedBy;
constexpr char32_t LastMoved = 0xFFFF + MovedBy;
constexpr char32_t FirstPrivatePlane = 0xF0000;  // planes 15 and 16

// The code point of a well-formed UTF-8 sequence at i and its length; length 0 when malformed.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xC2 && byte <= 0xDF ? 2
                                                        : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    codePoint = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void AppendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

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
        AppendUtf8(codePoint <= 0xFFFF ? codePoint + MovedBy : codePoint, result.Text);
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
            AppendUtf8(codePoint - MovedBy, out);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}
