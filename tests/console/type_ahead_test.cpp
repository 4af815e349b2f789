#include "console/type_ahead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KeyBytes Bytes(std::string_view bytes) {
    KeyBytes out;
    for (char c : bytes) {
        out.Push(static_cast<std::uint8_t>(c));
    }
    return out;
}

std::string TakeAll(TypeAhead& buffer) {
    std::string taken;
    while (!TypeAheadEmpty(buffer)) {
        taken += static_cast<char>(TypeAheadTake(buffer));
    }
    return taken;
}

TEST(TypeAheadTest, HoldsFifteenKeysAndDropsTheRest) {
    TypeAhead buffer;
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) {
        TypeAheadPush(buffer, Bytes(std::string(1, c)));
    }
    EXPECT_EQ(TakeAll(buffer), "abcdefghijklmno");
    TypeAheadPush(buffer, Bytes("Q"));  // room again once the game has read the keys
    EXPECT_EQ(TakeAll(buffer), "Q");
}

TEST(TypeAheadTest, AKeyWithoutACharacterIsOneKeyOfTwoBytes) {
    TypeAhead buffer;
    std::string up = std::string(1, '\0') + "\x48";
    for (int i = 0; i < 14; ++i) {
        TypeAheadPush(buffer, Bytes("1"));
    }
    TypeAheadPush(buffer, Bytes(up + "2"));  // the 15th key fits whole, the 16th not
    ASSERT_EQ(TypeAheadPeek(buffer), '1');
    std::string taken = TakeAll(buffer);
    EXPECT_EQ(taken, std::string(14, '1') + up);
}

TEST(TypeAheadTest, PeekLeavesAndTakeRemovesEachByteInTurn) {
    TypeAhead buffer;
    EXPECT_EQ(TypeAheadPeek(buffer), 0);
    EXPECT_EQ(TypeAheadTake(buffer), 0);
    TypeAheadPush(buffer, Bytes(std::string(1, '\0') + "\x10" + "x"));
    EXPECT_EQ(TypeAheadPeek(buffer), 0);
    EXPECT_EQ(TypeAheadTake(buffer), 0);
    EXPECT_FALSE(TypeAheadEmpty(buffer));
    EXPECT_EQ(TypeAheadPeek(buffer), 0x10);
    EXPECT_EQ(TypeAheadTake(buffer), 0x10);
    EXPECT_EQ(TypeAheadPeek(buffer), 'x');
    EXPECT_EQ(TypeAheadTake(buffer), 'x');
    EXPECT_TRUE(TypeAheadEmpty(buffer));
}

TEST(TypeAheadTest, TheRingWrapsAround) {
    TypeAhead buffer;
    std::string expected, taken;
    for (int round = 0; round < 40; ++round) {
        char key = static_cast<char>('A' + round % 26);
        TypeAheadPush(buffer, Bytes(std::string(1, key)));
        expected += key;
        if (round % 3 == 2) {
            taken += TakeAll(buffer);
        }
    }
    taken += TakeAll(buffer);
    EXPECT_EQ(taken, expected);
}

}  // namespace
