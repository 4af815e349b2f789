#include "common/locale_text.h"

#include <climits>
#include <cwchar>

#include "common/cp437.h"
#include "common/utf8.h"

namespace {

constexpr char Unwritable = '?';

void AppendInLocale(std::string& out, char32_t codePoint) {
    if (codePoint == 0xA0) {
        out += ' ';
        return;
    }
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        out += Unwritable;
        return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(codePoint), &state);
    if (length == static_cast<std::size_t>(-1) || length == 0) {
        out += Unwritable;
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += Unwritable;  // a character set whose writing of it holds a control byte
            return;
        }
    }
    out.append(bytes, length);
}

}  // namespace

std::string LocaleTextOfUtf8(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(utf8, pos, codePoint);
        if (length == 0) {
            out += Unwritable;
            ++pos;
            continue;
        }
        if (UnicodeToCp437(codePoint) < 0) {
            out += Unwritable;
        } else {
            AppendInLocale(out, codePoint);
        }
        pos += length;
    }
    return out;
}

std::string LocaleTextOfCp437(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        AppendInLocale(out, Cp437ToUnicode[static_cast<unsigned char>(c)]);
    }
    return out;
}
