#pragma once
// Small text helpers shared by every screen.

#include <cstdint>
#include <string_view>

#include "common/short_string.h"

// Decimal text of a signed 16-bit number: a minus sign for negatives, no padding.
String255 NumberText(std::int16_t n);

// When s is at most width long, appends ch (width - length + 1) times, so the result is one
// character longer than width; a longer s comes back unchanged.
String255 PadRight(std::string_view s, int width, char ch);
