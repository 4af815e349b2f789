#pragma once
// A console on the in-memory device with the game window active in white on black and a fresh
// temporary folder as the current folder, where VORLAX.TOP is the ranking file.

#include <string>
#include <vector>

#include "common/file_calls.h"
#include "game/game_window.h"
#include "support/console_fixture.h"
#include "support/ranking_bytes.h"
#include "support/temp_folder.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

class TopTenTest : public ConsoleTest {
  protected:
    // Texts of the ranking screen, as the window shows them.
    static constexpr const char* Heading = ">>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<";
    static constexpr const char* Default = "  0% ..........YOUR NAME COULD BE HERE";
    static constexpr const char* ContinuePrompt = "   Press your favorite key to continue ";

    void SetUp() override {
        ConsoleTest::SetUp();
        SetBreakCheck(false);
        SetGameWindow();
        SetForeground(15);
        SetBackground(0);
        ClearWindow();
    }

    // A row of the game window (1-based), its 69 columns with trailing spaces removed.
    static std::string WindowRow(int row) {
        std::string text = Row(11 + row, 6, 74);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    // The ten ranking lines as shown on window rows 2 to 11.
    static std::vector<std::string> ShownLines() {
        std::vector<std::string> lines;
        for (int row = 2; row <= 11; ++row) {
            lines.push_back(WindowRow(row));
        }
        return lines;
    }

    // The lines, then default lines up to the ten places.
    static std::vector<std::string> Padded(std::vector<std::string> lines) {
        while (lines.size() < TopTenPlaces) {
            lines.emplace_back(Default);
        }
        return lines;
    }

    // The names in the folder other than VORLAX.TOP (a save must leave no temporary file).
    std::vector<std::string> StrayFiles() const;

    void PutEntries(const std::vector<std::string>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            TopTenTable.Entries[i + 1].Assign(lines[i]);
            TopTenTable.Percents[i + 1] = PercentFromEntry(lines[i]);
        }
    }

    TempFolder Folder;
};
