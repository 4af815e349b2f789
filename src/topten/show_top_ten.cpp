#include "topten/show_top_ten.h"

#include <string_view>

#include "common/game_state.h"
#include "console/console.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

namespace {

constexpr std::string_view Heading = ">>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<";
constexpr std::string_view StartPrompt = "  Press any key to start game or <Q>uit ";
constexpr std::string_view ContinuePrompt = "   Press your favorite key to continue ";

}  // namespace

void SortAndSaveTopTen() {
    SortTopTenTable();
    WriteTopTenFile();  // a ranking that could not be stored is still shown from memory
}

void ShowTopTen(bool newEntry, bool startPrompt) {
    if (newEntry) {
        SortAndSaveTopTen();
    } else {
        ResetTopTenTable();
    }
    if (!ReadTopTenFile() && !CreateTopTenFile()) {
        return;
    }

    MoveTo(1, 1);
    WriteLine(Heading);
    for (int i = 1; i <= TopTenPlaces; ++i) {
        WriteLine(TopTenTable.Entries[i].View());
        TopTenTable.Percents[i] = PercentFromEntry(TopTenTable.Entries[i].View());
    }
    WriteLine("");
    WriteText(startPrompt ? StartPrompt : ContinuePrompt);

    // A key without a character comes as 0 and then its scan code, which is what counts.
    LastKey = '\0';
    while (LastKey == '\0') {
        LastKey = ToUpper(static_cast<char>(ReadKeystroke()));
    }
}
