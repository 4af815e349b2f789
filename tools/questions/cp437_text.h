#pragma once
// Text between the source files (UTF-8) and the question file (code page 437 bytes).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The outcome of turning UTF-8 into code page 437: the bytes, or where and why it failed.
struct Cp437Conversion {
    bool Ok = true;
    std::string Bytes;                        // one byte per character, "?" for a missing glyph
    bool InvalidUtf8 = false;                 // stopped at a malformed sequence
    std::vector<char32_t> MissingCodePoints;  // characters code page 437 cannot show, in order
};

// One byte per character; fails on malformed UTF-8 or characters code page 437 cannot show.
Cp437Conversion Utf8ToCp437(std::string_view utf8);

// Every byte as its glyph in UTF-8, bytes 0 to 31 and 127 included.
std::string Cp437ToUtf8(std::string_view bytes);

// "U+20AC" for naming a character in a message.
std::string CodePointName(char32_t codePoint);

// A TOML basic string: quotes, backslash escapes, control and invisible characters as \uXXXX.
std::string TomlQuoted(std::string_view utf8);
