#pragma once
// The notice shown instead of the game while the terminal is smaller than the game's screen:
// the longest wording whose words fit the terminal, wrapped at spaces, so that the required size
// stays in it wherever there is room.

#include <string_view>

inline constexpr int NoticeMaxLines = 8;

struct NoticeLayout {
    std::string_view Lines[NoticeMaxLines];
    int Count = 0;
};

// The notice for a terminal of columns x rows (each at least 1).
NoticeLayout LayOutSmallTerminalNotice(int columns, int rows);
