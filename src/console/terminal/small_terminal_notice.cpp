#include "console/terminal/small_terminal_notice.h"

#include <algorithm>

namespace {

// From the fullest wording to the shortest.
constexpr std::string_view Wordings[] = {
    "Please enlarge the terminal to at least 80x25",
    "Enlarge the terminal to 80x25",
    "Enlarge to 80x25",
    "80x25",
};

// Wraps text at spaces into lines of at most columns; false when a word is longer than that or
// the lines are more than maxLines.
bool Wrap(std::string_view text, int columns, int maxLines, NoticeLayout& layout) {
    layout = NoticeLayout{};
    auto width = static_cast<std::size_t>(columns);
    while (!text.empty()) {
        if (layout.Count == maxLines) {
            return false;
        }
        std::size_t length = text.size();
        if (length > width) {
            std::size_t space = text.rfind(' ', width);
            if (space == std::string_view::npos || space == 0) {
                return false;
            }
            length = space;
        }
        layout.Lines[layout.Count++] = text.substr(0, length);
        text.remove_prefix(std::min(text.size(), length + 1));
    }
    return true;
}

}  // namespace

NoticeLayout LayOutSmallTerminalNotice(int columns, int rows) {
    columns = std::max(columns, 1);
    int maxLines = std::clamp(rows, 1, NoticeMaxLines);
    NoticeLayout layout;
    for (std::string_view wording : Wordings) {
        if (Wrap(wording, columns, maxLines, layout)) {
            return layout;
        }
    }
    // Narrower than the size itself: as much of it as fits.
    layout = NoticeLayout{};
    layout.Lines[0] =
        Wordings[std::size(Wordings) - 1].substr(0, static_cast<std::size_t>(columns));
    layout.Count = 1;
    return layout;
}
