#include "common/message_text.h"

#include <cstdio>
#include <ostream>

#include "common/utf8.h"

std::string EscapedForMessage(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

struct CodePointRange {
    char32_t First;
    char32_t Last;
};

// Characters that a terminal does not show as a glyph of their own: controls (C0, DEL, C1),
// spaces other than U+0020, format characters (zero widths, direction marks and overrides, the
// byte order mark), line and paragraph separators, private use and tags.
constexpr CodePointRange Unshown[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},    {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x08E2, 0x08E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x206F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool IsUnshown(char32_t codePoint) {
    if ((codePoint & 0xFFFE) == 0xFFFE) {
        return true;  // the two noncharacters at the end of every plane
    }
    for (const CodePointRange& range : Unshown) {
        if (codePoint >= range.First && codePoint <= range.Last) {
            return true;
        }
    }
    return false;
}

void AppendEscape(std::string& out, char32_t codePoint) {
    char escape[16];
    if (codePoint <= 0xFFFF) {
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
    } else {
        std::snprintf(escape, sizeof escape, "\\U%08x", static_cast<unsigned>(codePoint));
    }
    out += escape;
}

}  // namespace

std::string PrintableUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t plain = pos;  // printable ASCII, most of any message, is taken as a run
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) {
            ++plain;
        }
        out.append(text.substr(pos, plain - pos));
        pos = plain;
        if (pos == text.size()) {
            break;
        }
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos]));
            out += escape;
            ++pos;
            continue;
        }
        if (IsUnshown(codePoint)) {
            AppendEscape(out, codePoint);
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

void WriteMessageLine(std::ostream& stream, std::string_view text) {
    stream << PrintableUtf8(text) << '\n';
}
