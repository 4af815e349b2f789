#pragma once
// Small text helpers shared by every screen and the question tool.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"

// Decimal text of a signed 16-bit number: a minus sign for negatives, no padding.
String255 NumberText(std::int16_t n);

// When s is at most width long, appends ch (width - length + 1) times, so the result is one
// character longer than width; a longer s comes back unchanged.
String255 PadRight(std::string_view s, int width, char ch);

// The letter in lower case when it is one of A to Z; any other byte as it is.
char AsciiLower(char ch);
// The text with the letters A to Z in lower case, as names are compared.
std::string AsciiLowered(std::string_view text);

// The value of a hexadecimal or decimal digit in the given base, or -1.
int DigitValue(char ch, int base);
