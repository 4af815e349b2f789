#pragma once
// The ranking of the ten best results: its lines as shown and stored, their percentages, and the
// pure rules that read and order them.

#include <cstdint>
#include <string_view>

#include "common/short_string.h"

inline constexpr int TopTenPlaces = 10;

// The line of every empty place; its percentage is 0.
inline constexpr std::string_view DefaultTopTenLine = "  0% ..........YOUR NAME COULD BE HERE";

// Places are numbered 1 to 10; slot 0 is never used.
struct TopTenRanking {
    String255 Entries[TopTenPlaces + 1];
    std::uint8_t Percents[TopTenPlaces + 1];
};

extern TopTenRanking TopTenTable;

// Every place back to the default line with percentage 0.
void ResetTopTenTable();

// The percentage a ranking line starts with, taken from its first three characters: leading
// spaces, an optional sign, then decimal digits or "$" and hexadecimal digits that reach the end
// of those characters. Anything else gives 0. The value is kept modulo 256 (-5 gives 251).
std::uint8_t PercentFromEntry(std::string_view entry);

// True when at least one of the ten stored percentages (read as 0 to 255) is below percentage:
// a result that earns place 10.
bool BeatsTopTen(std::int16_t percentage);

// Orders the places best first by percentage. Equal percentages keep their order, so a line put
// in place 10 goes below every older line with the same percentage.
void SortTopTenTable();
