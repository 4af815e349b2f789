#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

TEST(NumberText, GivesPlainDecimal) {
    struct Case {
        std::int16_t n;
        const char* text;
    } cases[] = {{0, "0"},         {7, "7"},           {-5, "-5"},
                 {32767, "32767"}, {-32768, "-32768"}, {100, "100"}};
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText(c.n).View(), c.text) << c.n;
    }
}

TEST(PadRight, ResultIsOneLongerThanWidth) {
    struct Case {
        std::string s;
        int width;
        std::string expected;
    } cases[] = {
        {"RIGHT: 0", 35, "RIGHT: 0" + std::string(28, ' ')},
        {"123456789", 35, "123456789" + std::string(27, ' ')},
        {"", 3, "...."},
        {"abc", 3, "abc."},
        {"abcd", 3, "abcd"},
        {"abcdef", 3, "abcdef"},
    };
    for (const Case& c : cases) {
        char ch = c.expected.find('.') != std::string::npos ? '.' : ' ';
        EXPECT_EQ(std::string(PadRight(c.s, c.width, ch).View()), c.expected) << '"' << c.s << '"';
    }
    EXPECT_EQ(PadRight("123456789", 35, ' ').Size(), 36u);
}

TEST(PadRight, StopsAt255Characters) {
    EXPECT_EQ(PadRight("x", 300, ' ').Size(), 255u);
}
