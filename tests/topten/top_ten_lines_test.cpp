#include "topten/top_ten_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const TopTenLineReader& reader) {
    std::vector<std::string> lines;
    for (int i = 0; i < reader.Count; ++i) {
        lines.emplace_back(reader.Lines[i].View());
    }
    return lines;
}

// Reads bytes in pieces of the given sizes (the rest in one piece at the end).
std::vector<std::string> ReadInPieces(const std::string& bytes, std::size_t first,
                                      std::size_t pieceSize) {
    TopTenLineReader reader;
    std::string_view rest(bytes);
    std::size_t take = std::min(first, rest.size());
    ReadTopTenBytes(reader, rest.substr(0, take));
    rest.remove_prefix(take);
    while (!rest.empty()) {
        take = std::min(pieceSize, rest.size());
        ReadTopTenBytes(reader, rest.substr(0, take));
        rest.remove_prefix(take);
    }
    EndTopTenBytes(reader);
    return Lines(reader);
}

std::string Many(std::size_t count, char ch) {
    return std::string(count, ch);
}

TEST(TopTenLineReader, ReadingRules) {
    std::string twelve;
    std::vector<std::string> firstTen;
    for (int i = 1; i <= 12; ++i) {
        twelve += "line" + std::to_string(i) + "\r\n";
        if (i <= 10) {
            firstTen.push_back("line" + std::to_string(i));
        }
    }
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},  // a carriage return alone ends a line
        {"a\r\nb", {"a", "b"}},  // a last line without a line end
        {"a\nb\r\n", {"a\nb"}},  // a line feed alone stays in the text
        {"\n", {"\n"}},
        {"a\r\n\nb", {"a", "\nb"}},  // only one line feed goes with the carriage return
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line gives an empty entry
        {"\r\n", {""}},
        {"a\r\n\r", {"a", ""}},
        {"a\r\n\x1a", {"a"}},  // DOS end-of-file mark after the last line
        {"a\r\n\x1a"
         "b\r\nc\r\n",
         {"a"}},  // nothing after it is read
        {"ab\x1a"
         "cd\r\n",
         {"ab"}},  // it ends the line being read
        {"\x1a"
         "a\r\n",
         {}},
        {"a\r\x1a\n", {"a"}},
        {Many(255, 'x') + "\r\n", {Many(255, 'x')}},
        {Many(255, 'x') + "yz\r\nnext\r\n", {Many(255, 'x'), "next"}},  // the rest is skipped
        {Many(300, 'x') + "\rnext", {Many(255, 'x'), "next"}},
        {Many(300, 'x') + "\x1a"
                          "more",
         {Many(255, 'x')}},
        {Many(256, 'x'), {Many(255, 'x')}},
        {twelve, firstTen},                              // lines after the tenth are ignored
        {"\x8e\x99\x9a\xe1\r\n", {"\x8e\x99\x9a\xe1"}},  // code page 437 letters
        {std::string("a\0b\tc\x1b\r\n", 7), {std::string("a\0b\tc\x1b", 6)}},
    };
    for (const Case& c : cases) {
        // Whole, then split at every place and byte by byte: the pieces must not matter.
        EXPECT_EQ(ReadInPieces(c.bytes, c.bytes.size(), 1), c.lines)
            << "bytes: " << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(ReadInPieces(c.bytes, 0, 1), c.lines)
            << "byte by byte: " << ::testing::PrintToString(c.bytes);
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            ASSERT_EQ(ReadInPieces(c.bytes, split, c.bytes.size()), c.lines)
                << "split at " << split << ": " << ::testing::PrintToString(c.bytes);
        }
    }
}

TEST(TopTenLineReader, StopsAfterTheTenthLine) {
    TopTenLineReader reader;
    ReadTopTenBytes(reader, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n");
    EXPECT_TRUE(reader.Finished);
    ReadTopTenBytes(reader, "11\r\n");
    EndTopTenBytes(reader);
    EXPECT_EQ(reader.Count, 10);
    EXPECT_EQ(reader.Lines[9].View(), "10");
}

}  // namespace
