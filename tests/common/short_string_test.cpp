#include "common/short_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ShortString, MapsOntoLengthByteAndCharacters) {
    static_assert(sizeof(ShortString<60>) == 61);
    static_assert(sizeof(ShortString<30>) == 31);
    static_assert(sizeof(String255) == 256);
    ShortString<5> s("abc");
    unsigned char bytes[6];
    std::memcpy(bytes, &s, sizeof bytes);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(std::memcmp(bytes + 1, "abc", 3), 0);
}

TEST(ShortString, LongerTextKeepsItsFirstCharacters) {
    EXPECT_EQ(ShortString<5>("abcdefgh").View(), "abcde");
    ShortString<5> s("abc");
    s += "defgh";
    EXPECT_EQ(s.View(), "abcde");
    s.Prepend("XY");
    EXPECT_EQ(s.View(), "XYabc");
}

TEST(ShortString, LengthByteOverCapacityShowsCapacity) {
    ShortString<4> s("ab");
    s.Length = 200;  // as read from a malformed file
    EXPECT_EQ(s.Size(), 4u);
}

TEST(ShortString, JoiningYieldsAtMost255) {
    String255 a(std::string(200, 'a'));
    String255 joined = a + std::string(100, 'b');
    EXPECT_EQ(joined.Size(), 255u);
    EXPECT_EQ(joined[254], 'b');
    EXPECT_EQ(Join(std::string(250, 'x'), "yyyyyyyy").Size(), 255u);
}
