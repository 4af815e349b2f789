#include "topten/finish_game.h"

#include <string_view>

#include "common/game_state.h"
#include "common/short_string.h"
#include "common/text_helpers.h"
#include "console/console.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_table.h"

namespace {

constexpr std::string_view Congratulation =
    "CONGRATULATIONS... You have entered the TOP TEN WINNERS!";
constexpr std::string_view NamePrompt = "Please enter you first & last name: ";
constexpr std::size_t ShortestName = 3;
constexpr std::size_t LongestName = 25;
constexpr std::size_t DottedNameWidth = 33;
constexpr int NamePromptRow = 3;

// Right answers in percent of all answers, rounded down. Worked out in full int width, so that
// more than 327 right answers cannot overflow a 16-bit product.
std::int16_t ResultPercent() {
    int total = int{RightCount} + int{WrongCount};
    if (total <= 0) {
        return 0;
    }
    return static_cast<std::int16_t>(int{RightCount} * 100 / total);
}

String255 AskName() {
    String255 name;
    do {
        MoveTo(1, NamePromptRow);
        WriteText(NamePrompt);
        ClearToLineEnd();  // wipes a rejected attempt
        name = ReadLine();
    } while (name.Size() < ShortestName);
    return name;
}

// "  5% ", " 66% ", "100% ".
ShortString<5> PercentText(std::int16_t percentage) {
    ShortString<5> text(NumberText(percentage).View());
    while (text.Size() < 3) {
        text.Prepend(" ");
    }
    text += "% ";
    return text;
}

}  // namespace

void FinishGame() {
    std::int16_t percentage = ResultPercent();
    if (!BeatsTopTen(percentage)) {
        ShowTopTen(false, false);
        return;
    }
    ClearWindow();
    WriteLine(Congratulation);

    String255 typed = AskName();
    String255 name(typed.View().substr(0, LongestName));
    String255 upper;
    for (char ch : name.View()) {
        upper += ToUpper(ch);
    }
    while (upper.Size() < DottedNameWidth) {
        upper.Prepend(".");
    }

    TopTenTable.Entries[TopTenPlaces] = PercentText(percentage) + upper.View();
    TopTenTable.Percents[TopTenPlaces] = static_cast<std::uint8_t>(percentage);
    ClearWindow();
    ShowTopTen(true, false);
}
