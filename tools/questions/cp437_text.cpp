#include "tools/questions/cp437_text.h"

#include <cstdint>
#include <cstdio>

#include "common/cp437.h"

namespace {

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is malformed
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, over U+10FFFF).
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& codePoint) {
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byteAt(pos);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

Cp437Conversion Utf8ToCp437(std::string_view utf8) {
    Cp437Conversion result;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeOne(utf8, pos, codePoint);
        if (length == 0) {
            result.Ok = false;
            result.InvalidUtf8 = true;
            return result;
        }
        int byte = UnicodeToCp437(codePoint);
        if (byte < 0) {
            result.Ok = false;
            result.MissingCodePoints.push_back(codePoint);
            byte = '?';
        }
        result.Bytes += static_cast<char>(byte);
        pos += length;
    }
    return result;
}

std::string Utf8Of(char32_t codePoint) {
    std::string out;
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
    return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    for (char byte : bytes) {
        out += Utf8Of(Cp437ToUnicode[static_cast<std::uint8_t>(byte)]);
    }
    return out;
}

std::string CodePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

std::string TomlQuoted(std::string_view utf8) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeOne(utf8, pos, codePoint);
        if (length == 0) {
            // Not reached with text from Cp437ToUtf8; keep the output valid all the same.
            codePoint = 0xFFFD;
            length = 1;
        }
        if (codePoint == '"') {
            out += "\\\"";
        } else if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint < 0x20 || codePoint == 0x7F || codePoint == 0xA0) {
            // Control characters are not allowed raw; a no-break space would be invisible.
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
            out += escape;
        } else {
            out += Utf8Of(codePoint);
        }
        pos += length;
    }
    out += '"';
    return out;
}
