#include "console/terminal/small_terminal_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(int columns, int rows) {
    NoticeLayout layout = LayOutSmallTerminalNotice(columns, rows);
    std::vector<std::string> lines;
    for (int i = 0; i < layout.Count; ++i) {
        lines.emplace_back(layout.Lines[i]);
    }
    return lines;
}

TEST(SmallTerminalNoticeTest, TheNoticeFitsAnySizeAndKeepsTheRequiredSizeWhereThereIsRoom) {
    struct Case {
        int Columns, Rows;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {79, 25, {"Please enlarge the terminal to at least 80x25"}},
        {45, 1, {"Please enlarge the terminal to at least 80x25"}},
        {40, 20, {"Please enlarge the terminal to at least", "80x25"}},
        {20, 10, {"Please enlarge the", "terminal to at least", "80x25"}},
        {8, 10, {"Please", "enlarge", "the", "terminal", "to at", "least", "80x25"}},
        {40, 1, {"Enlarge the terminal to 80x25"}},
        {16, 1, {"Enlarge to 80x25"}},
        {7, 3, {"Enlarge", "to", "80x25"}},
        {7, 2, {"80x25"}},  // three lines do not fit two rows
        {5, 1, {"80x25"}},
        {3, 1, {"80x"}},
        {1, 1, {"8"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = Lines(c.Columns, c.Rows);
        EXPECT_EQ(lines, c.Expected) << c.Columns << "x" << c.Rows;
    }
    for (int columns = 1; columns <= 80; ++columns) {
        for (int rows = 1; rows <= 25; ++rows) {
            std::vector<std::string> lines = Lines(columns, rows);
            ASSERT_LE(static_cast<int>(lines.size()), rows) << columns << "x" << rows;
            for (const std::string& line : lines) {
                ASSERT_LE(static_cast<int>(line.size()), columns) << columns << "x" << rows;
            }
            if (columns >= 5) {
                EXPECT_NE(lines.back().find("80x25"), std::string::npos) << columns << "x" << rows;
            }
        }
    }
}

}  // namespace
