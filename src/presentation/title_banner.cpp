#include <string>

#include "console/console.h"
#include "presentation/screens.h"

namespace {

constexpr int InnerWidth = 45;

// The maker's notice inside the title box, each line centred in the inner columns.
constexpr const char* TitleNotice[] = {
    "A timed multiple-choice quiz",
    "Answer with 1 to 4 before the time runs out",
    "Q quits; 20 answers can reach the top ten",
    "Make new questions with vorlax-questions",
};

std::string Border(char left, char right) {
    std::string line(InnerWidth + 2, '\xCD');
    line.front() = left;
    line.back() = right;
    return line;
}

std::string Boxed(std::string_view text, std::size_t leftPadding) {
    std::string line(InnerWidth + 2, ' ');
    line.replace(1 + leftPadding, text.size(), text);
    line.front() = '\xBA';
    line.back() = '\xBA';
    return line;
}

}  // namespace

void ShowTitleBanner() {
    SetForeground(15);
    SetBackground(1);
    SetWindow(6, 1, 74, 7);
    WriteLine(Border('\xC9', '\xBB'));
    WriteLine(Boxed(">>>>>>> VORLAX <<<<<<<", 11));
    for (const char* notice : TitleNotice) {
        std::string_view text(notice);
        WriteLine(Boxed(text, (InnerWidth - text.size()) / 2));
    }
    WriteText(Border('\xC8', '\xBC'));  // no line end: the seven-row window must not scroll
    SetBackground(0);
    SetWindow(1, 1, 80, 25);
    MoveTo(1, 9);
}
