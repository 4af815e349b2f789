#include "topten/top_ten_table.h"

#include <utility>

#include "common/text_helpers.h"

// One ranking for the whole run: the start screen, the end of the game and the save share it.
TopTenRanking TopTenTable;

void ResetTopTenTable() {
    for (int i = 1; i <= TopTenPlaces; ++i) {
        TopTenTable.Entries[i] = DefaultTopTenLine;
        TopTenTable.Percents[i] = 0;
    }
}

std::uint8_t PercentFromEntry(std::string_view entry) {
    std::string_view text = entry.substr(0, 3);
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) {
        return 0;  // no digit at all
    }
    int value = 0;
    for (; at < text.size(); ++at) {
        int digit = DigitValue(text[at], base);
        if (digit < 0) {
            return 0;
        }
        value = value * base + digit;
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

bool BeatsTopTen(std::int16_t percentage) {
    for (int i = 1; i <= TopTenPlaces; ++i) {
        if (TopTenTable.Percents[i] < percentage) {
            return true;
        }
    }
    return false;
}

void SortTopTenTable() {
    for (int i = 1; i <= TopTenPlaces; ++i) {
        for (int j = i - 1; j > 0; --j) {
            if (TopTenTable.Percents[j + 1] <= TopTenTable.Percents[j]) {
                break;
            }
            std::swap(TopTenTable.Entries[j], TopTenTable.Entries[j + 1]);
            std::swap(TopTenTable.Percents[j], TopTenTable.Percents[j + 1]);
        }
    }
}
