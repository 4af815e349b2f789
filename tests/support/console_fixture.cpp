#include "support/console_fixture.h"

#include "game/reset_all_state.h"

void ConsoleTest::SetUp() {
    ResetAllState(Device);
}

void ConsoleTest::TearDown() {
    ResetAllState(Device);  // nothing a test changed reaches the next one
}

std::string ScreenRow(const TextScreen& screen, int row, int fromColumn, int toColumn) {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) {
        text += static_cast<char>(screen.At(column, row).Char);
    }
    return text;
}

std::string TrimmedScreenRow(const TextScreen& screen, int row) {
    std::string text = ScreenRow(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ConsoleTest::Row(int row) {
    return ScreenRow(ConsoleScreen(), row);
}

std::string ConsoleTest::Row(int row, int fromColumn, int toColumn) {
    return ScreenRow(ConsoleScreen(), row, fromColumn, toColumn);
}

std::string ConsoleTest::Trimmed(int row) {
    return TrimmedScreenRow(ConsoleScreen(), row);
}

std::uint8_t ConsoleTest::AttrAt(int column, int row) {
    return ConsoleScreen().At(column, row).Attr;
}
