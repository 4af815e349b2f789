#include "topten/top_ten_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PercentFromEntry, FirstThreeCharacters) {
    struct Case {
        std::string entry;
        int percent;
    } cases[] = {
        {" 85", 85},
        {" 85% ............................ANN", 85},
        {"100", 100},
        {"100% ............................MAX", 100},
        {"  5% .............................BOB", 5},
        {"  0% ..........YOUR NAME COULD BE HERE", 0},
        {"ABC", 0},
        {"ABC% hand-edited", 0},
        {"5  ", 0},  // a digit and two spaces: the spaces must not follow the digits
        {"5", 5},
        {"12", 12},
        {"007", 7},
        {"-5", 251},
        {"-5% ", 0},
        {"-99", 157},
        {" -1", 255},
        {"+7 ", 0},
        {"+7", 7},
        {" +5", 5},
        {"$1F", 31},
        {"$ff", 255},
        {"$Ab", 171},
        {"-$F", 241},
        {"$G1", 0},
        {"$-1", 0},
        {"$", 0},
        {"-", 0},
        {"+", 0},
        {"--5", 0},
        {"- 5", 0},
        {"999", 231},  // kept modulo 256
        {"256", 0},
        {"85%", 0},
        {"\t85", 0},
        {" 8\t", 0},
        {"", 0},
        {"   ", 0},
        {"  ", 0},
        {"1 2", 0},
        {std::string("\0"
                     "12",
                     3),
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentFromEntry(c.entry), c.percent)
            << "entry: " << ::testing::PrintToString(c.entry);
    }
}

TEST(ResetTopTenTable, DefaultLineEverywhere) {
    TopTenTable.Entries[4].Assign("hello");
    TopTenTable.Percents[4] = 77;
    ResetTopTenTable();
    for (int i = 1; i <= TopTenPlaces; ++i) {
        EXPECT_EQ(TopTenTable.Entries[i].View(), "  0% ..........YOUR NAME COULD BE HERE") << i;
        EXPECT_EQ(TopTenTable.Percents[i], 0) << i;
    }
    EXPECT_EQ(DefaultTopTenLine.size(), 38u);
}

// Fills the table with percentages and labels "p<percent>-<original place>".
void Fill(const std::vector<int>& percents) {
    for (int i = 1; i <= TopTenPlaces; ++i) {
        TopTenTable.Percents[i] = static_cast<std::uint8_t>(percents[i - 1]);
        TopTenTable.Entries[i].Assign("p" + std::to_string(percents[i - 1]) + "-" +
                                      std::to_string(i));
    }
}

std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (int i = 1; i <= TopTenPlaces; ++i) {
        labels.emplace_back(TopTenTable.Entries[i].View());
    }
    return labels;
}

TEST(SortTopTenTable, BestFirstAndStable) {
    struct Case {
        std::vector<int> percents;
        std::vector<std::string> sorted;
    } cases[] = {
        // Already sorted: nothing moves.
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
         {"p100-1", "p90-2", "p80-3", "p70-4", "p60-5", "p50-6", "p40-7", "p30-8", "p20-9",
          "p10-10"}},
        // Reversed.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {"p10-10", "p9-9", "p8-8", "p7-7", "p6-6", "p5-5", "p4-4", "p3-3", "p2-2", "p1-1"}},
        // Equal results keep their order; a new line at 10 goes below the older equal ones.
        {{50, 50, 0, 0, 0, 0, 0, 0, 0, 50},
         {"p50-1", "p50-2", "p50-10", "p0-3", "p0-4", "p0-5", "p0-6", "p0-7", "p0-8", "p0-9"}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
         {"p5-10", "p0-1", "p0-2", "p0-3", "p0-4", "p0-5", "p0-6", "p0-7", "p0-8", "p0-9"}},
        {{70, 30, 70, 30, 70, 30, 70, 30, 70, 30},
         {"p70-1", "p70-3", "p70-5", "p70-7", "p70-9", "p30-2", "p30-4", "p30-6", "p30-8",
          "p30-10"}},
        // Percentages compare as 0 to 255: a hand-edited "-5" (251) goes to the top.
        {{100, 251, 0, 0, 0, 0, 0, 0, 0, 0},
         {"p251-2", "p100-1", "p0-3", "p0-4", "p0-5", "p0-6", "p0-7", "p0-8", "p0-9", "p0-10"}},
    };
    for (const Case& c : cases) {
        Fill(c.percents);
        SortTopTenTable();
        EXPECT_EQ(Labels(), c.sorted) << "percents: " << ::testing::PrintToString(c.percents);
        for (int i = 1; i <= TopTenPlaces; ++i) {
            EXPECT_EQ(TopTenTable.Entries[i].View().substr(
                          1, TopTenTable.Entries[i].View().find('-') - 1),
                      std::to_string(TopTenTable.Percents[i]))
                << "text and percentage move together";
        }
    }
}

TEST(BeatsTopTen, StrictlyBelowAnyPlace) {
    struct Case {
        std::vector<int> percents;
        int percentage;
        bool beats;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, true},
        {{100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 100, false},
        {{100, 100, 100, 100, 100, 100, 100, 100, 100, 99}, 100, true},
        {{50, 50, 50, 50, 10, 50, 50, 50, 50, 50}, 11, true},  // any place, not only the last
        {{251, 251, 251, 251, 251, 251, 251, 251, 251, 251}, 100, false},  // read as 0 to 255
    };
    for (const Case& c : cases) {
        for (int i = 1; i <= TopTenPlaces; ++i) {
            TopTenTable.Percents[i] = static_cast<std::uint8_t>(c.percents[i - 1]);
        }
        EXPECT_EQ(BeatsTopTen(static_cast<std::int16_t>(c.percentage)), c.beats)
            << c.percentage << " against " << ::testing::PrintToString(c.percents);
    }
}

}  // namespace
