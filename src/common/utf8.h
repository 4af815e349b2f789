#pragma once
// UTF-8, the form of every text that leaves or enters the game outside its own files.

#include <cstddef>
#include <string>
#include <string_view>

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);
std::string Utf8Of(char32_t codePoint);

// How many bytes the UTF-8 sequence that lead starts has: 1 to 4, or 0 for a byte that starts
// none (a continuation byte, C0, C1, F5 to FF).
std::size_t Utf8LengthOf(unsigned char lead);

// The code point of the UTF-8 sequence at text[pos] and its length; 0 when it is malformed (a
// stray continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint);
