// vorlax --categories: one line per category and one for the whole bank, with the best entry of
// each top ten where that choice plays, read without making anything and shown as text.

#include "game/category_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A ranking as the game saves it: its lines with CR LF, the rest of the ten places empty.
std::string Ranking(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    for (std::size_t i = lines.size(); i < 10; ++i) {
        bytes += "  0% ..........YOUR NAME COULD BE HERE\r\n";
    }
    return bytes;
}

// An installed bank of three categories and a player's folders for them.
class CategoryListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        fs::create_directories(root.Path() + "/bank/categories");
        root.Write("bank/VORLAX.DAT", std::string(5 * 247, 'q'));
        root.Write("bank/categories/index.tsv",
                   "name\tquestions\tcategory\tdescription\n"
                   "science\t2\tScience\tForces and caf\xC3\xA9s\n"
                   "space\t2\tSpace\tPlanets \xC2\xBD\n"
                   "sport\t1\tSport\tGames\n");
        places.InstalledBank = bank.c_str();
        places.XdgDataHome = xdg.c_str();
    }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

    std::string List(bool listed = true) {
        std::ostringstream out;
        std::string whyNot;
        EXPECT_EQ(ListCategories(places, out, whyNot), listed) << whyNot;
        return out.str();
    }

    TempFolder root;
    const std::string bank = root.Path() + "/bank/VORLAX.DAT";
    const std::string xdg = root.Path() + "/xdg";
    const std::string data = xdg + "/vorlax";
    GameFolderPlaces places;
};

TEST_F(CategoryListTest, EachCategoryWithTheBestEntryOfItsTopTenThenTheWholeBank) {
    fs::create_directories(data + "/science");
    fs::create_directories(data + "/space/VORLAX.TOP");  // a ranking that cannot be read
    fs::permissions(data, fs::perms::owner_all);
    root.Write("xdg/vorlax/VORLAX.TOP", Ranking({"100% ......THE WHOLE BANK"}));
    // Not sorted, as a hand-edited ranking may be: the highest percentage, the first of equals.
    root.Write("xdg/vorlax/science/VORLAX.TOP",
               "  0% ..........YOUR NAME COULD BE HERE\r\n 75% ...GRACE HOPPER\r\n"
               " 90% ...ADA \x1b]0;title\x07\x1b[2J\x82\r\n 90% ...LATER\r\n");
    const std::string before = root.Read("xdg/vorlax/science/VORLAX.TOP");

    EXPECT_EQ(List(),
              "science\t2\tScience\tForces and caf\xC3\xA9s\t 90% ...ADA "
              "\xE2\x86\x90]0;title\xE2\x80\xA2\xE2\x86\x90[2J\xC3\xA9\n"
              "space\t2\tSpace\tPlanets \xC2\xBD\t\n"
              "sport\t1\tSport\tGames\t\n"
              "\t5\tAll categories\tEvery question of the bank, all mixed\t100% ......THE WHOLE "
              "BANK\n");
    EXPECT_FALSE(fs::exists(data + "/sport")) << "nothing is made";
    EXPECT_EQ(root.Read("xdg/vorlax/science/VORLAX.TOP"), before);
}

TEST_F(CategoryListTest, WithoutADataFolderNothingIsShownAndNothingMade) {
    EXPECT_EQ(List(),
              "science\t2\tScience\tForces and caf\xC3\xA9s\t\n"
              "space\t2\tSpace\tPlanets \xC2\xBD\t\n"
              "sport\t1\tSport\tGames\t\n"
              "\t5\tAll categories\tEvery question of the bank, all mixed\t\n");
    EXPECT_FALSE(fs::exists(xdg));
}

TEST_F(CategoryListTest, ARankingAllOfDefaultPlacesOrEmptyHasNoBestEntry) {
    fs::create_directories(data + "/science");
    fs::create_directories(data + "/space");
    fs::permissions(data, fs::perms::owner_all);
    root.Write("xdg/vorlax/science/VORLAX.TOP", Ranking({}));
    root.Write("xdg/vorlax/space/VORLAX.TOP", "");
    std::string listed = List();
    EXPECT_NE(listed.find("science\t2\tScience\tForces and caf\xC3\xA9s\t\n"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("space\t2\tSpace\tPlanets \xC2\xBD\t\n"), std::string::npos) << listed;
}

TEST_F(CategoryListTest, ADataFolderThatIsNotThePlayersOwnShowsNoRanking) {
    fs::create_directories(data + "/science");
    fs::create_directories(data + "/space");
    root.Write("xdg/vorlax/science/VORLAX.TOP", Ranking({" 50% ...IN A SHARED DATA FOLDER"}));
    root.Write("xdg/vorlax/space/VORLAX.TOP", Ranking({" 60% ...IN A SHARED CATEGORY FOLDER"}));
    fs::permissions(data, fs::perms::owner_all);
    fs::permissions(data + "/space", fs::perms::all);
    EXPECT_EQ(List().find("SHARED CATEGORY"), std::string::npos) << "its own folder is checked";
    EXPECT_NE(List().find("IN A SHARED DATA FOLDER"), std::string::npos);
    fs::permissions(data, fs::perms::all);
    EXPECT_EQ(List().find("SHARED"), std::string::npos) << "and the data folder";
}

TEST_F(CategoryListTest, WithDirTheRankingsAreThoseOfDirAndTheFoldersInIt) {
    fs::create_directories(root.Path() + "/shared/science");
    fs::create_directories(root.Path() + "/shared/space");
    root.Write("shared/VORLAX.TOP", Ranking({" 88% ...SHARED WHOLE"}));
    root.Write("shared/science/VORLAX.TOP", Ranking({" 77% ...SHARED SCIENCE"}));
    root.Write("shared/space/vorlax.top", Ranking({" 66% ...A DOS COPY"}));  // any case, as played
    fs::permissions(root.Path() + "/shared", fs::perms::all);                // shared on purpose
    const std::string dir = root.Path() + "/shared";
    places.NamedFolder = dir.c_str();
    std::string listed = List();
    EXPECT_NE(listed.find("science\t2\tScience\tForces and caf\xC3\xA9s\t 77% ...SHARED SCIENCE\n"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("\t 66% ...A DOS COPY\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("all mixed\t 88% ...SHARED WHOLE\n"), std::string::npos) << listed;
    EXPECT_FALSE(fs::exists(dir + "/sport"));
}

TEST_F(CategoryListTest, WithoutTheIndexTheListSaysWhy) {
    fs::remove(root.Path() + "/bank/categories/index.tsv");
    std::ostringstream out;
    std::string whyNot;
    EXPECT_FALSE(ListCategories(places, out, whyNot));
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(whyNot.find("categories cannot be read from " + root.Path() +
                          "/bank/categories/index.tsv: No such file or directory"),
              std::string::npos)
        << whyNot;
}

}  // namespace
