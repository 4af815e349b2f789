#include "topten/show_top_ten.h"

#include <cerrno>
#include <string_view>

#include "common/game_state.h"
#include "console/console.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

namespace {

constexpr std::string_view Heading = ">>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<";
constexpr std::string_view StartPrompt = "  Press any key to start game or <Q>uit ";
constexpr std::string_view ContinuePrompt = "   Press your favorite key to continue ";
constexpr std::string_view NotSaved = "The top ten could not be saved: ";
constexpr int PromptRow = 13;
constexpr int NoticeRow = 14;  // just under the ranking's 13 rows

}  // namespace

void ShowTopTen(bool newEntry, bool startPrompt) {
    TopTenProblem problem = TopTenProblem::None;
    if (newEntry) {
        problem = SortAndSaveTopTen();
    } else {
        ResetTopTenTable();
        // A create that fails because another game has just made the file: read that one.
        if (!ReadTopTenFile() && !CreateTopTenFile() && !(errno == EEXIST && ReadTopTenFile())) {
            return;
        }
    }

    MoveTo(1, 1);
    WriteLine(Heading);
    for (int i = 1; i <= TopTenPlaces; ++i) {
        WriteLine(TopTenTable.Entries[i].View());
        TopTenTable.Percents[i] = PercentFromEntry(TopTenTable.Entries[i].View());
    }
    WriteLine("");
    if (problem != TopTenProblem::None) {
        MoveTo(1, NoticeRow);
        WriteText(NotSaved);
        WriteText(TopTenProblemText(problem));
        MoveTo(1, PromptRow);
    }
    WriteText(startPrompt ? StartPrompt : ContinuePrompt);

    // A key without a character comes as 0 and then its scan code, which is what counts.
    LastKey = '\0';
    while (LastKey == '\0') {
        LastKey = ToUpper(static_cast<char>(ReadKeystroke()));
    }
}
