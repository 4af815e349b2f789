// The bank's categories in the real game, as a player chooses them: a game of one category asks
// only its questions and keeps a top ten of its own, apart from the whole bank's and from every
// other category's; --categories shows its best entry; a name that is not one is refused before
// the terminal is touched. The game is the one with this build's bank as its installed bank.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "questions/category_index.h"
#include "questions/question_record.h"
#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/running_game.h"
#include "support/temp_folder.h"

#ifdef VORLAX_WITH_BUILT_BANK

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string CategoryFolder = CategoryFolderBeside(VORLAX_BUILT_BANK);

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Utf8OfCp437(std::string_view text) {
    std::string out;
    for (char c : text) {
        AppendUtf8(out, Cp437ToUnicode[static_cast<unsigned char>(c)]);
    }
    return out;
}

// One question of a category file as the screen shows it.
struct ShownQuestion {
    std::string Lines[2];    // empty when hidden or blank
    std::string Answers[4];  // "<1> text"
    char Right = '0';
};

std::vector<ShownQuestion> QuestionsOf(const std::string& category) {
    std::string bytes = Bytes(CategoryFilePath(CategoryFolder, category));
    std::vector<ShownQuestion> questions;
    for (std::size_t at = 0; at + QuestionRecordSize <= bytes.size(); at += QuestionRecordSize) {
        QuestionRecord record;
        std::memcpy(&record, bytes.data() + at, QuestionRecordSize);
        ShownQuestion shown;
        const ShortString<60>* lines[2] = {&record.QuestionLine1, &record.QuestionLine2};
        for (int i = 0; i < 2; ++i) {
            if (HowLineShows(*lines[i]) == LineShown::Text) {
                shown.Lines[i] = Utf8OfCp437(lines[i]->View());
            }
        }
        for (int i = 1; i <= 4; ++i) {
            shown.Answers[i - 1] =
                "<" + std::to_string(i) + "> " + Utf8OfCp437(AnswerText(record, i).View());
        }
        shown.Right = record.CorrectAnswer;
        questions.push_back(shown);
    }
    return questions;
}

// Whether the question on the screen is this one: its lines, and its four answers in two rows
// below them.
bool IsOnScreen(const PtyTerminal& terminal, const ShownQuestion& question) {
    std::string rows = terminal.Row(15) + "\n" + terminal.Row(16);
    for (const std::string& line : question.Lines) {
        if (!line.empty() && rows.find("     " + line) == std::string::npos) {
            return false;
        }
    }
    auto holds = [&](int row, const std::string& first, const std::string& second) {
        std::string text = terminal.Row(row);
        return text.find(first) != std::string::npos && text.find(second) != std::string::npos;
    };
    // Below one or two question lines.
    for (int row = 17; row <= 18; ++row) {
        if (holds(row, question.Answers[0], question.Answers[1]) &&
            holds(row + 1, question.Answers[2], question.Answers[3])) {
            return true;
        }
    }
    return false;
}

// The question on the screen among these; nullptr when it is none of them.
const ShownQuestion* Asked(const PtyTerminal& terminal, const std::vector<ShownQuestion>& among) {
    for (const ShownQuestion& question : among) {
        if (IsOnScreen(terminal, question)) {
            return &question;
        }
    }
    return nullptr;
}

constexpr const char* BareAnswerPrompt = "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?";

// Waits for the next question, the score showing right answers so far.
bool WaitForQuestion(PtyTerminal& terminal, int right) {
    return terminal.WaitFor(
        [&] {
            return terminal.Row(12).rfind("     RIGHT: " + std::to_string(right) + " ", 0) == 0 &&
                   terminal.Row(21) == BareAnswerPrompt;
        },
        10s);
}

// A player whose data folder is folder/xdg/vorlax.
struct Player {
    TempFolder Folder;
    fs::path Data = fs::path(Folder.Path()) / "xdg" / "vorlax";

    Player() { fs::create_directories(Folder.Path() + "/home"); }
    PtyOptions Options() const {
        PtyOptions options = InFolder(Folder.Path() + "/home");
        options.Environment = {"HOME=" + Folder.Path() + "/home",
                               "XDG_DATA_HOME=" + Folder.Path() + "/xdg"};
        return options;
    }
    std::vector<std::string> Command(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {VORLAX_WITH_BUILT_BANK};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
};

// Starts the game and leaves it from its start screen, whose first place it returns.
std::string FirstPlaceShown(const Player& player, const std::vector<std::string>& arguments) {
    PtyTerminal terminal(player.Command(arguments), player.Options());
    EXPECT_TRUE(terminal.WaitForText(StartPrompt, 10s)) << terminal.Dump();
    std::string first = terminal.Row(13);
    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit(10s);
    EXPECT_TRUE(exit.has_value() && exit->Exited && exit->Status == 0) << terminal.Dump();
    return first;
}

constexpr const char* EmptyPlace = "       0% ..........YOUR NAME COULD BE HERE";

TEST(CategoriesTest, ACategoryAsksOnlyItsQuestionsAndKeepsATopTenOfItsOwn) {
    const std::vector<ShownQuestion> space = QuestionsOf("space");
    ASSERT_FALSE(space.empty());
    Player player;
    PtyTerminal terminal(player.Command({"--category", "SPA"}), player.Options());
    ASSERT_TRUE(terminal.WaitForText(StartPrompt, 10s)) << terminal.Dump();
    EXPECT_EQ(terminal.Row(13), EmptyPlace);
    terminal.Send(" ");
    for (int right = 0; right < 20; ++right) {
        ASSERT_TRUE(WaitForQuestion(terminal, right)) << terminal.Dump();
        const ShownQuestion* asked = Asked(terminal, space);
        ASSERT_NE(asked, nullptr) << "not a question of space:\n" << terminal.Dump();
        terminal.Send(std::string(1, asked->Right) + "x");  // x: swallowed by the verdict
    }
    ASSERT_TRUE(WaitForQuestion(terminal, 20)) << terminal.Dump();
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << terminal.Dump();
    terminal.Send("Sally Ride\r");
    ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << terminal.Dump();
    EXPECT_EQ(terminal.Row(13), "     100% .......................SALLY RIDE");
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(10s);
    ASSERT_TRUE(exit.has_value() && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);

    // Its folder, with the category's questions and its ranking; nothing of the whole bank's.
    const fs::path folder = player.Data / "space";
    EXPECT_EQ(Bytes(folder / "VORLAX.DAT"), Bytes(CategoryFilePath(CategoryFolder, "space")));
    EXPECT_TRUE(fs::is_regular_file(folder / ".VORLAX.DAT.bundled"));
    EXPECT_EQ(Bytes(folder / "VORLAX.TOP").rfind("100% .......................SALLY RIDE\r\n", 0),
              0u);
    EXPECT_FALSE(fs::exists(player.Data / "VORLAX.DAT"));
    EXPECT_FALSE(fs::exists(player.Data / "VORLAX.TOP"));

    // Another category and the whole bank each show a top ten of their own.
    EXPECT_EQ(FirstPlaceShown(player, {"--category", "science"}), EmptyPlace);
    EXPECT_EQ(FirstPlaceShown(player, {}), EmptyPlace);
    EXPECT_EQ(FirstPlaceShown(player, {"--category", "space"}),
              "     100% .......................SALLY RIDE");

    // The list, without a terminal: the saved best entry on the line of space alone.
    DetachedRun run =
        RunDetached(player.Command({"--categories"}),
                    {"HOME=" + player.Folder.Path() + "/home",
                     "XDG_DATA_HOME=" + player.Folder.Path() + "/xdg", "LANG=C.UTF-8"},
                    player.Folder.Path());
    ASSERT_TRUE(run.Exit.Exited);
    EXPECT_EQ(run.Exit.Status, 0);
    EXPECT_EQ(run.Stderr, "");
    std::istringstream lines(run.Stdout);
    int listed = 0;
    for (std::string line; std::getline(lines, line); ++listed) {
        std::size_t tab = line.find('\t');
        std::string name = line.substr(0, tab);
        std::string best = line.substr(line.rfind('\t') + 1);
        EXPECT_EQ(best, name == "space" ? "100% .......................SALLY RIDE" : "") << line;
        if (name == "space") {
            EXPECT_EQ(line.rfind("space\t80\tSpace\t", 0), 0u) << line;
        }
        if (name.empty()) {
            EXPECT_EQ(
                line.rfind(
                    "\t" + std::to_string(fs::file_size(VORLAX_BUILT_BANK) / QuestionRecordSize) +
                        "\tAll categories\t",
                    0),
                0u)
                << line;
        }
    }
    std::vector<BankCategory> categories;
    std::string whyNot;
    ASSERT_TRUE(ReadCategoryIndex(CategoryIndexPath(CategoryFolder).c_str(), categories, whyNot));
    EXPECT_EQ(listed, static_cast<int>(categories.size()) + 1) << run.Stdout;
}

TEST(CategoriesTest, ACategoryPlaysFromTheBankWhereTheCurrentFolderHasQuestionsOfItsOwn) {
    Player player;
    player.Folder.Write("home/VORLAX.DAT", RecordBytes({}));  // "What is two plus two?"
    PtyTerminal terminal(player.Command({"--category", "film,music"}), player.Options());
    ASSERT_TRUE(terminal.WaitForText(StartPrompt, 10s)) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(WaitForQuestion(terminal, 0)) << terminal.Dump();
    std::vector<ShownQuestion> both = QuestionsOf("film-and-television");
    std::vector<ShownQuestion> music = QuestionsOf("music");
    both.insert(both.end(), music.begin(), music.end());
    EXPECT_NE(Asked(terminal, both), nullptr) << terminal.Dump();
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << terminal.Dump();
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(10s);
    ASSERT_TRUE(exit.has_value() && exit->Exited && exit->Status == 0) << terminal.Dump();
    EXPECT_EQ(Bytes(player.Data / "film-and-television+music" / "VORLAX.DAT"),
              Bytes(CategoryFilePath(CategoryFolder, "film-and-television")) +
                  Bytes(CategoryFilePath(CategoryFolder, "music")));
    EXPECT_FALSE(player.Folder.Exists("home/VORLAX.TOP")) << "the current folder is not played in";
}

TEST(CategoriesTest, AMistakenNameExits64WithTheNamesBeforeTheTerminalIsTouched) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string Said;
    };
    const Case cases[] = {
        {{"--category", "astronomy"}, "vorlax: --category: no category is named \"astronomy\""},
        {{"--category", "space", "--category", "s"},
         "vorlax: --category: \"s\" is the start of more than one category (science, space, "
         "sport)"},
        {{"--category", "space,"}, "vorlax: --category: an empty name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Said);
        Player player;
        PtyTerminal terminal(player.Command(c.Arguments), player.Options());
        std::optional<PtyExit> exit = terminal.WaitForExit(10s);
        ASSERT_TRUE(exit.has_value() && exit->Exited) << terminal.Dump();
        EXPECT_EQ(exit->Status, 64);
        const std::string& said = terminal.Output();
        EXPECT_EQ(said.rfind(c.Said, 0), 0u) << said;
        EXPECT_NE(said.find("The categories are:"), std::string::npos) << said;
        EXPECT_NE(said.find("world-history"), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << "the terminal is not set up";
        EXPECT_NE(terminal.Modes().c_lflag & ICANON, 0u);
        EXPECT_FALSE(fs::exists(player.Folder.Path() + "/xdg")) << "nothing is made";
    }
}

}  // namespace

#endif  // VORLAX_WITH_BUILT_BANK
