#include "support/console_fixture.h"

#include "common/game_state.h"

void ConsoleTest::SetUp() {
    ResetGameState();
    ConsoleStart(Device);
}

std::string ConsoleTest::Row(int row) { return Row(row, 1, ScreenColumns); }

std::string ConsoleTest::Row(int row, int fromColumn, int toColumn) {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) {
        text += static_cast<char>(ConsoleScreen().At(column, row).Char);
    }
    return text;
}

std::string ConsoleTest::Trimmed(int row) {
    std::string text = Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint8_t ConsoleTest::AttrAt(int column, int row) { return ConsoleScreen().At(column, row).Attr; }
