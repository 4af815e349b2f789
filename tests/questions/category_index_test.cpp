// The index of the installed category files: what a category name and its texts may be, the
// index written and read back, and every way a damaged index is refused.

#include "questions/category_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

const std::vector<BankCategory> TwoCategories = {
    {"film-and-television", 80, "Film and television", "Films and their makers"},
    {"cafe", 1, "Caf\u00e9 \u2554\u2550\u2557", "\u00bd of it, in 60 characters at most"},
};

const char* const TwoCategoriesText =
    "name\tquestions\tcategory\tdescription\n"
    "film-and-television\t80\tFilm and television\tFilms and their makers\n"
    "cafe\t1\tCaf\u00e9 \u2554\u2550\u2557\t\u00bd of it, in 60 characters at most\n";

bool SameCategories(const std::vector<BankCategory>& a, const std::vector<BankCategory>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Questions != b[i].Questions ||
            a[i].Title != b[i].Title || a[i].Description != b[i].Description) {
            return false;
        }
    }
    return true;
}

TEST(CategoryIndex, NamesAreLowerCaseLettersDigitsAndHyphens) {
    for (const char* name : {"science", "film-and-television", "a", "2025-quiz", "x-",
                             "abcdefghijklmnopqrstuvwxyz0123456789abcd"}) {
        EXPECT_TRUE(IsCategoryName(name)) << name;
    }
    for (const char* name : {"", "Science", "-x", "film and tv", "film_tv", "science.toml", "../x",
                             "caf\u00e9", "a\tb", "abcdefghijklmnopqrstuvwxyz0123456789abcde"}) {
        EXPECT_FALSE(IsCategoryName(name)) << name;
    }
}

TEST(CategoryIndex, TitlesAndDescriptionsArePrintableCodePage437) {
    struct Case {
        std::string Text;
        std::string Fault;
    };
    const Case cases[] = {
        {"Science", ""},
        {"Caf\u00e9 \u2554\u2550\u2557 \u00bd \u03c0", ""},
        {std::string(30, 'x'), ""},
        {"", "is empty"},
        {std::string(31, 'x'), "is 31 characters long; at most 30 fit"},
        {std::string(29, 'x') + "\u00e9\u00e9", "is 31 characters long; at most 30 fit"},
        {"Prices in \u20ac", "has \"\u20ac\" (U+20AC), which code page 437 does not have"},
        {"Tab\there", "has the control character U+0009"},
        {"Line\nend", "has the control character U+000A"},
        {"Escape\x1b[31m", "has the control character U+001B"},
        {"Delete\x7f", "has the control character U+007F"},
        {"C1 \xc2\x9b", "has U+009B, which code page 437 does not have"},
        {"Smile \u263a", "has \"\u263a\" (U+263A), the glyph of a control byte of code page 437"},
        {"House \u2302", "has \"\u2302\" (U+2302), the glyph of a control byte of code page 437"},
        {"Latin-1 caf\xe9", "is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CategoryTextFault(c.Text, 30), c.Fault) << c.Text;
    }
}

TEST(CategoryIndex, WhatIsWrittenIsReadBack) {
    std::string text = CategoryIndexText(TwoCategories);
    EXPECT_EQ(text, TwoCategoriesText);
    std::vector<BankCategory> read;
    std::string whyNot;
    ASSERT_TRUE(ParseCategoryIndex(text, read, whyNot)) << whyNot;
    EXPECT_TRUE(SameCategories(read, TwoCategories));

    ASSERT_TRUE(ParseCategoryIndex(CategoryIndexText({}), read, whyNot)) << whyNot;
    EXPECT_TRUE(read.empty());
}

TEST(CategoryIndex, ADamagedIndexIsRefusedWithItsLine) {
    const std::string heading = "name\tquestions\tcategory\tdescription\n";
    struct Case {
        std::string Text;
        std::string WhyNot;
    };
    const Case cases[] = {
        {"", "empty, without even its heading"},
        {"name questions category description\n",
         "line 1: the heading is not \"name\tquestions\tcategory\tdescription\" with tabs"},
        {"name\tquestions\tcategory\tdescription\r\n", "line 1: the heading is not"},
        {heading + "science\t80\tScience\tElements", "line 2: the last line has no line end"},
        {heading + "science\t80\tScience\n", "line 2: not four fields separated by tabs"},
        {heading + "science\t80\tScience\tElements\tand more\n",
         "line 2: not four fields separated by tabs"},
        {heading + "\n", "line 2: not four fields separated by tabs"},
        {heading + "Science\t80\tScience\tElements\n",
         "line 2: \"Science\" is not a category name"},
        {heading + "science\t80\tScience\tElements\nspace\t80\tSpace\tStars\n"
                   "science\t1\tScience\tAgain\n",
         "line 4: the category \"science\" comes twice"},
        {heading + "science\t0\tScience\tElements\n",
         "line 2: the number of questions is not 1 to 65536"},
        {heading + "science\t65537\tScience\tElements\n",
         "line 2: the number of questions is not 1 to 65536"},
        {heading + "science\t080\tScience\tElements\n", "line 2: the number of questions"},
        {heading + "science\t8x\tScience\tElements\n", "line 2: the number of questions"},
        {heading + "science\t-8\tScience\tElements\n", "line 2: the number of questions"},
        {heading + "science\t\tScience\tElements\n", "line 2: the number of questions"},
        {heading + "science\t80\t\tElements\n", "line 2: the category is empty"},
        {heading + "science\t80\tScience\t" + std::string(61, 'd') + "\n",
         "line 2: the description is 61 characters long; at most 60 fit"},
        {heading + "science\t80\tScience\tElements\r\n",
         "line 2: the description has the control character U+000D"},
    };
    for (const Case& c : cases) {
        std::vector<BankCategory> read = TwoCategories;
        std::string whyNot;
        EXPECT_FALSE(ParseCategoryIndex(c.Text, read, whyNot)) << c.Text;
        EXPECT_EQ(whyNot.substr(0, c.WhyNot.size()), c.WhyNot) << c.Text;
    }
    std::vector<BankCategory> read;
    std::string whyNot;
    EXPECT_TRUE(ParseCategoryIndex(heading + "science\t65536\tScience\tElements\n", read, whyNot))
        << whyNot;
}

TEST(CategoryIndex, AnIndexFileIsReadWholeOnlyWhenItIsAPlainFileOfItsSize) {
    TempFolder folder;
    folder.Write("index.tsv", TwoCategoriesText);
    std::vector<BankCategory> read;
    std::string whyNot;
    ASSERT_TRUE(ReadCategoryIndex("index.tsv", read, whyNot)) << whyNot;
    EXPECT_TRUE(SameCategories(read, TwoCategories));

    EXPECT_FALSE(ReadCategoryIndex("missing.tsv", read, whyNot));
    EXPECT_EQ(whyNot, "No such file or directory");
    EXPECT_TRUE(read.empty());

    ASSERT_EQ(::mkdir("folder.tsv", 0755), 0);
    EXPECT_FALSE(ReadCategoryIndex("folder.tsv", read, whyNot));
    EXPECT_EQ(whyNot, "not a plain file");
    ASSERT_EQ(::mkfifo("pipe.tsv", 0644), 0);
    EXPECT_FALSE(ReadCategoryIndex("pipe.tsv", read, whyNot));  // and does not wait for a writer
    EXPECT_EQ(whyNot, "not a plain file");

    std::string longest = CategoryIndexText({});
    longest += std::string(MaxCategoryIndexBytes - longest.size(), 'x');
    folder.Write("long.tsv", longest + "x");
    EXPECT_FALSE(ReadCategoryIndex("long.tsv", read, whyNot));
    EXPECT_EQ(whyNot, "longer than 262144 bytes");
    folder.Write("long.tsv", longest);
    EXPECT_FALSE(ReadCategoryIndex("long.tsv", read, whyNot));
    EXPECT_EQ(whyNot, "line 2: the last line has no line end") << "read whole, then parsed";

    folder.Write("bad.tsv", "name\tquestions\n");
    EXPECT_FALSE(ReadCategoryIndex("bad.tsv", read, whyNot));
    EXPECT_EQ(whyNot.substr(0, 7), "line 1:");
}

TEST(CategoryIndex, TheCategoryFilesLieBesideTheInstalledBank) {
    std::string folder = CategoryFolderBeside("/usr/share/games/vorlax/VORLAX.DAT");
    EXPECT_EQ(folder, "/usr/share/games/vorlax/categories");
    EXPECT_EQ(CategoryFilePath(folder, "science"),
              "/usr/share/games/vorlax/categories/science.dat");
    EXPECT_EQ(CategoryIndexPath(folder), "/usr/share/games/vorlax/categories/index.tsv");
    EXPECT_EQ(CategoryFolderBeside("VORLAX.DAT"), "categories");
}

}  // namespace
