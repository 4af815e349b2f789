#include <string>

#include "support/console_fixture.h"

namespace {

class ReadLineTest : public ConsoleTest {};

TEST_F(ReadLineTest, EditingKeys) {
    struct Case {
        std::string keys;
        std::string line;
    } cases[] = {
        {"abc\r", "abc"},
        {"\r", ""},
        {"abc\bd\r", "abd"},
        {"abc\x13\x13z\r", "az"},  // Ctrl-S erases one
        {"abc\x1b"
         "de\r",
         "de"},                          // Esc erases all
        {"abc\x01xy\r", "xy"},           // Ctrl-A erases all
        {"abc\b\b\x04\r", "ab"},         // Ctrl-D brings back one erased character
        {"abc\x01\x06\r", "abc"},        // Ctrl-F brings back all
        {"abc\x01X\x06\r", "Xbc"},       // a typed character replaces its place
        {"ab\x03\x1a\x07\x0e\r", "ab"},  // other control keys are ignored
        {std::string("a\0\x48"
                     "b\r",
                     5),
         "ab"},                              // keys without a character are ignored
        {"\x04\x06\r", ""},                  // nothing to bring back on a fresh line
        {"\b\b\bq\r", "q"},                  // backspace on an empty line does nothing
        {"\x80\x82\xff\r", "\x80\x82\xff"},  // code page 437 letters are characters
    };
    for (const Case& c : cases) {
        ConsoleStart(Device);
        SetBreakCheck(false);
        Device.Type(c.keys);
        EXPECT_EQ(std::string(ReadLine().View()), c.line)
            << "keys: " << ::testing::PrintToString(c.keys);
    }
}

TEST_F(ReadLineTest, FreshLineBringsBackPreviousLine) {
    Device.Type(
        "hello\r\x04\x04\r"
        "\x06!\r");
    EXPECT_EQ(ReadLine().View(), "hello");
    EXPECT_EQ(ReadLine().View(), "he");
    EXPECT_EQ(ReadLine().View(), "he!");
}

TEST_F(ReadLineTest, EchoesAndErasesOnScreen) {
    Device.Type("abcd\b\r");
    ReadLine();
    EXPECT_EQ(Row(1, 1, 5), "abc  ");
    EXPECT_EQ(CursorColumn(), 1);  // Enter echoes a line end
    EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ReadLineTest, HoldsAtMost126Characters) {
    Device.Type(std::string(130, 'x') + "\r");
    EXPECT_EQ(ReadLine().Size(), 126u);
}

}  // namespace
