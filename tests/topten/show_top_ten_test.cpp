#include "topten/show_top_ten.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "topten/top_ten_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* StartPrompt = "  Press any key to start game or <Q>uit ";

using ShowTopTenTest = TopTenTest;

// No room for a save's temporary file (VORLAX.TOP.new-*); everything else opens.
int NoRoomForTemp(int folder, const char* name, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0 && std::strstr(name, ".new-") != nullptr) {
        errno = ENOSPC;
        return -1;
    }
    return RealFileSystem.Openat(folder, name, flags, mode);
}

TEST_F(ShowTopTenTest, FirstRunListsDefaultsAndLeavesAnEmptyFile) {
    Device.TypeWhenBlocked("x");
    ShowTopTen(false, true);
    EXPECT_EQ(WindowRow(1), Heading);
    EXPECT_EQ(ShownLines(), Padded({}));
    EXPECT_EQ(WindowRow(12), "");
    EXPECT_EQ(Row(24, 6, 45), StartPrompt);
    EXPECT_EQ(CursorColumn(), 46);  // behind the prompt
    EXPECT_EQ(CursorRow(), 24);
    EXPECT_EQ(WindowRow(14), "");
    EXPECT_EQ(AttrAt(6, 12), 0x0F) << "the list shows in the colours in force";
    EXPECT_EQ(AttrAt(6, 24), 0x0F);
    EXPECT_EQ(Trimmed(11), "") << "nothing above the window";
    EXPECT_EQ(Row(13, 1, 5), "     ") << "nothing left of the window";
    EXPECT_EQ(LastKey, 'X');
    ASSERT_TRUE(Folder.Exists("VORLAX.TOP"));
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), "");
}

TEST_F(ShowTopTenTest, FinalPrompt) {
    Device.TypeWhenBlocked(" ");
    ShowTopTen(false, false);
    EXPECT_EQ(Row(24, 6, 44), ContinuePrompt);
    EXPECT_EQ(CursorColumn(), 45);
    EXPECT_EQ(CursorRow(), 24);
    EXPECT_EQ(LastKey, ' ');
}

TEST_F(ShowTopTenTest, KeyThatEndsTheScreen) {
    struct Case {
        std::string keys;
        char lastKey;
        bool typedAhead;
    } cases[] = {
        {"q", 'Q', false},
        {"Q", 'Q', false},
        {"q", 'Q', true},
        {"a", 'A', false},
        {"1", '1', true},
        {"\r", '\r', false},
        {"\x84", '\x84', false},              // code page 437 letters are not upper-cased
        {std::string("\0;", 2), ';', false},  // a key without a character: its scan code
        {std::string("\0\0\0q", 4), 'Q', true},
    };
    for (const Case& c : cases) {
        ConsoleStart(Device);
        SetBreakCheck(false);
        SetGameWindow();
        if (c.typedAhead) {
            Device.Type(c.keys);
        } else {
            Device.TypeWhenBlocked(c.keys);
        }
        std::string screenAtKey;
        Device.OnKeyTaken = [&](std::uint8_t) { screenAtKey = Row(24, 6, 45); };
        ShowTopTen(false, true);
        EXPECT_EQ(LastKey, c.lastKey) << "keys: " << ::testing::PrintToString(c.keys);
        EXPECT_EQ(Device.KeysLeft(), 0u) << "keys: " << ::testing::PrintToString(c.keys);
        EXPECT_EQ(screenAtKey, StartPrompt) << "the list is up before a key is read";
    }
}

TEST_F(ShowTopTenTest, LinesFromTheFileShownAsStored) {
    // Only the first three characters count; the rest is shown as it stands.
    const std::vector<std::string> lines = {
        " 85% ........................\x8e"
        "SA BJ\x99RK",
        "ABC hand-edited", "5  five?", "", "-5 minus"};
    const std::string bytes = RankingBytes(lines) +
                              "\x1a"
                              "garbage\r\n";
    Folder.Write("VORLAX.TOP", bytes);
    // Left over from an earlier screen: every place starts from the default again.
    PutEntries({"100% OLD", "100% OLD"});
    Device.TypeWhenBlocked(" ");
    ShowTopTen(false, true);
    EXPECT_EQ(ShownLines(), Padded(lines));
    std::vector<int> percents;
    for (int i = 1; i <= TopTenPlaces; ++i) {
        percents.push_back(TopTenTable.Percents[i]);
    }
    EXPECT_EQ(percents, (std::vector<int>{85, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), bytes) << "reading leaves the file alone";
}

TEST_F(ShowTopTenTest, PercentsComeFromTheLinesShown) {
    Folder.Write("VORLAX.TOP",
                 RankingBytes({"100% A", " 99% B", "$1F% C", "-5", "+7 E", "  7% F", " 7% G"}));
    Device.TypeWhenBlocked(" ");
    ShowTopTen(false, true);
    std::vector<int> percents;
    for (int i = 1; i <= TopTenPlaces; ++i) {
        percents.push_back(TopTenTable.Percents[i]);
    }
    EXPECT_EQ(percents, (std::vector<int>{100, 99, 31, 251, 0, 7, 0, 0, 0, 0}));
}

TEST_F(ShowTopTenTest, NeitherOpenedNorCreatedShowsNothingAndReadsNoKey) {
    fs::create_directory("VORLAX.TOP");
    LastKey = 'Z';
    Device.Type("k");
    ShowTopTen(false, true);
    for (int row = 1; row <= 14; ++row) {
        EXPECT_EQ(WindowRow(row), "") << "row " << row;
    }
    EXPECT_EQ(Device.KeysLeft(), 1u);
    EXPECT_EQ(LastKey, 'Z');
    EXPECT_TRUE(fs::is_directory("VORLAX.TOP"));
}

// Every cell of the window after a save that failed: the 13 rows of the ranking with the new
// line, the notice on row 14, white on black, and the cursor behind the prompt.
TEST_F(ShowTopTenTest, FailedSaveIsToldCellByCell) {
    const std::vector<std::string> old = {" 90% ..............................AL",
                                          " 20% .............................BEA"};
    const std::string newLine = " 55% .............................NEW";
    struct Case {
        const char* what;
        void (*make)(TempFolder&, TempFolder&, const std::string&);
        const char* why;
    } cases[] = {
        {"a read-only ranking",
         [](TempFolder& folder, TempFolder&, const std::string& bytes) {
             folder.Write("VORLAX.TOP", bytes);
             fs::permissions("VORLAX.TOP", fs::perms::owner_read | fs::perms::group_read);
         },
         "the file is read-only."},
        {"a link (to a file outside the folder)",
         [](TempFolder&, TempFolder& outside, const std::string& bytes) {
             outside.Write("ranking", bytes);
             fs::create_symlink(outside.Path() + "/ranking", "VORLAX.TOP");
         },
         "the file is a link."},
        {"a folder in its place by the end",
         [](TempFolder& folder, TempFolder&, const std::string& bytes) {
             folder.Write("VORLAX.TOP", bytes);
         },
         "it is not a plain file."},
    };
    TempFolder outside;
    fs::current_path(Folder.Path());
    for (const Case& c : cases) {
        fs::remove("VORLAX.TOP");
        c.make(Folder, outside, RankingBytes(old));
        ResetTopTenTable();
        ClearWindow();
        Device.TypeWhenBlocked(" ");
        ShowTopTen(false, true);
        TopTenTable.Entries[10].Assign(newLine);
        TopTenTable.Percents[10] = 55;
        if (std::string(c.why) == "it is not a plain file.") {
            fs::remove("VORLAX.TOP");
            fs::create_directory("VORLAX.TOP");
        }
        ClearWindow();
        Device.TypeWhenBlocked("k");
        ShowTopTen(true, false);

        const std::vector<std::string> rows = {
            Heading,        old[0],
            newLine,        old[1],
            Default,        Default,
            Default,        Default,
            Default,        Default,
            Default,        "",
            ContinuePrompt, std::string("The top ten could not be saved: ") + c.why};
        for (int row = 1; row <= 14; ++row) {
            std::string expected = rows[static_cast<std::size_t>(row - 1)];
            expected.resize(69, ' ');
            EXPECT_EQ(Row(11 + row, 6, 74), expected) << c.what << ", row " << row;
            for (int column = 6; column <= 74; ++column) {
                EXPECT_EQ(AttrAt(column, 11 + row), 0x0F)
                    << c.what << ", column " << column << ", row " << row;
            }
        }
        EXPECT_EQ(CursorColumn(), 6 + 39) << c.what;
        EXPECT_EQ(CursorRow(), 24) << c.what;
        EXPECT_EQ(LastKey, 'K') << c.what;
        EXPECT_EQ(StrayFiles(), std::vector<std::string>{}) << c.what;
        if (fs::is_directory("VORLAX.TOP")) {
            fs::remove("VORLAX.TOP");
        } else {
            fs::permissions("VORLAX.TOP", fs::perms::owner_all, fs::perm_options::add);
            fs::remove("VORLAX.TOP");
            Folder.Write("VORLAX.TOP", RankingBytes(old));
            EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(old)) << c.what;
        }
    }
    EXPECT_EQ(outside.Read("ranking"), RankingBytes(old)) << "the file linked to is left alone";
}

TEST_F(ShowTopTenTest, NewEntryIsSortedSavedAndReadBack) {
    Folder.Write("VORLAX.TOP", RankingBytes({"100% .............................OLD",
                                             " 50% ...........................EQUAL",
                                             " 10% ...........................OLDER"}) +
                                   "\x1a");
    Device.TypeWhenBlocked(" ");
    ShowTopTen(false, true);
    TopTenTable.Entries[10].Assign(" 50% .............................NEW");
    TopTenTable.Percents[10] = 50;
    ClearWindow();
    Device.TypeWhenBlocked("k");
    ShowTopTen(true, false);
    std::vector<std::string> expected =
        Padded({"100% .............................OLD", " 50% ...........................EQUAL",
                " 50% .............................NEW", " 10% ...........................OLDER"});
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(expected));
    EXPECT_EQ(ShownLines(), expected);
    EXPECT_EQ(Row(24, 6, 44), ContinuePrompt);
    EXPECT_EQ(LastKey, 'K');
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

TEST_F(ShowTopTenTest, FailedSaveShowsTheTableInMemoryWithTheNewLine) {
    // A short old file, and a full one whose last line the new line beats.
    std::vector<std::string> shortOld = {" 90% ..............................AL",
                                         " 20% .............................BEA"};
    std::vector<std::string> fullOld;
    for (int p = 90; p >= 0; p -= 10) {
        if (fullOld.size() < TopTenPlaces) {
            fullOld.push_back(" " + std::to_string(p) + "% ............................P" +
                              std::to_string(p));
        }
    }
    const std::string newLine = " 15% .............................NEW";
    std::vector<std::string> fullShown(fullOld.begin(), fullOld.begin() + 8);
    fullShown.push_back(newLine);
    fullShown.push_back(fullOld[8]);
    struct Case {
        std::vector<std::string> old;
        std::vector<std::string> shown;
    } cases[] = {
        {shortOld, Padded({shortOld[0], shortOld[1], newLine})},
        {fullOld, fullShown},
    };
    for (const Case& c : cases) {
        FileSystem = RealFileSystem;
        Folder.Write("VORLAX.TOP", RankingBytes(c.old));
        Device.TypeWhenBlocked(" ");
        ShowTopTen(false, true);
        TopTenTable.Entries[10].Assign(newLine);
        TopTenTable.Percents[10] = 15;
        FileSystem.Openat = NoRoomForTemp;
        ClearWindow();
        Device.TypeWhenBlocked(" ");
        ShowTopTen(true, false);
        EXPECT_EQ(ShownLines(), c.shown) << c.old.size() << " old lines";
        EXPECT_EQ(WindowRow(14), "The top ten could not be saved: the disk is full.");
        EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(c.old)) << "the old ranking stays whole";
        EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
    }
}

TEST_F(ShowTopTenTest, FileWrittenOnDosShowsAndSavesTheSame) {
    const std::vector<std::string> dos = {
        " 95% .......................\x8e"
        "\x99"
        "\x9a"
        "\xa5"
        "\x80"
        "BJ\x99RK",
        " 80% ........................M\x81LLER JO",
        "  5% .............................X Y",
    };
    Folder.Write("VORLAX.TOP", RankingBytes(Padded(dos)) + "\x1a");
    Device.TypeWhenBlocked(" ");
    ShowTopTen(false, true);
    EXPECT_EQ(ShownLines(), Padded(dos));
    EXPECT_EQ(static_cast<std::uint8_t>(ConsoleScreen().At(6 + 28, 13).Char), 0x8E);

    // Saved back unchanged, only the end-of-file mark is not written.
    Device.TypeWhenBlocked(" ");
    ShowTopTen(true, false);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(Padded(dos)));
}

}  // namespace
