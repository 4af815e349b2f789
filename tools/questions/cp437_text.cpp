#include "tools/questions/cp437_text.h"

#include <cstdint>
#include <cstdio>

#include "common/cp437.h"
#include "common/utf8.h"

Cp437Conversion Utf8ToCp437(std::string_view utf8) {
    Cp437Conversion result;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(utf8, pos, codePoint);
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
        std::size_t length = DecodeUtf8(utf8, pos, codePoint);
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
