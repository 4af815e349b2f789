// The categories a player types with --category, matched against the bank's own: names in any
// case, a start that is one name's alone, several at once, and the mistakes, each named with the
// names there are.

#include "game/category_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<BankCategory> Bank(const std::vector<std::string>& names) {
    std::vector<BankCategory> bank;
    for (const std::string& name : names) {
        bank.push_back({name, 80, "Title", "Description"});
    }
    return bank;
}

const std::vector<BankCategory> TestBank =
    Bank({"art", "arts-and-literature", "film-and-television", "history", "science", "space",
          "sport", "world-history"});

const std::string Listed =
    ". The categories are:\n"
    "  art, arts-and-literature, film-and-television, history, science, space, sport,\n"
    "  world-history";

TEST(CategoryChoice, NamesAndUniqueStartsInAnyCaseChooseTheirCategories) {
    struct Case {
        std::vector<std::string> Typed;
        std::string Folder;  // empty: refused
        std::string Said;    // the start of the reason
    };
    const Case cases[] = {
        {{"science"}, "science", ""},
        {{"SCIENCE"}, "science", ""},
        {{"Film"}, "film-and-television", ""},
        {{"hist"}, "history", ""},
        {{"world"}, "world-history", ""},
        {{"art"}, "art", ""},  // typed in full, though it starts another name too
        {{"arts"}, "arts-and-literature", ""},
        {{"space,science"}, "science+space", ""},
        {{"space", "science"}, "science+space", ""},
        {{"science,SCI", "science"}, "science", ""},
        {{"world,hist,film"}, "film-and-television+history+world-history", ""},
        {{"ar"},
         "",
         "--category: \"ar\" is the start of more than one category (art, "
         "arts-and-literature); type more of its name"},
        {{"science", "sp"},
         "",
         "--category: \"sp\" is the start of more than one category "
         "(space, sport); type more of its name"},
        {{"chemistry"}, "", "--category: no category is named \"chemistry\""},
        {{"science-fiction"}, "", "--category: no category is named \"science-fiction\""},
        {{""}, "", "--category: an empty name"},
        {{"science,"}, "", "--category: an empty name"},
        {{",science"}, "", "--category: an empty name"},
        {{"sci\x1b[2J\xff"}, "", "--category: no category is named \"sci\\x1B[2J\\xFF\""},
    };
    for (const Case& c : cases) {
        std::string typed;
        for (const std::string& value : c.Typed) {
            typed += " --category " + value;
        }
        SCOPED_TRACE(typed);
        CategoryChoice choice;
        std::string whyNot;
        bool chosen = MatchCategories(c.Typed, TestBank, "/bank/categories", choice, whyNot);
        EXPECT_EQ(chosen, !c.Folder.empty()) << whyNot;
        if (chosen) {
            EXPECT_EQ(choice.Folder, c.Folder);
            std::string names;
            std::vector<std::string> files;
            for (const BankCategory& category : choice.Categories) {
                names += (names.empty() ? "" : "+") + category.Name;
                files.push_back("/bank/categories/" + category.Name + ".dat");
            }
            EXPECT_EQ(names, c.Folder) << "in name order, each once";
            EXPECT_EQ(choice.Files, files);
        } else {
            EXPECT_EQ(whyNot, c.Said + Listed);
        }
    }
}

TEST(CategoryChoice, AChoiceWhoseFolderNameWouldBeTooLongIsRefused) {
    std::vector<std::string> names;
    std::string all;
    for (char letter = 'a'; letter <= 'g'; ++letter) {
        names.push_back(std::string(39, letter) + "s");  // seven names of 40 characters
        all += (all.empty() ? "" : ",") + names.back();
    }
    std::vector<BankCategory> bank = Bank(names);
    CategoryChoice choice;
    std::string whyNot;
    EXPECT_TRUE(MatchCategories({names[0], names[1], names[2], names[3], names[4], names[5]}, bank,
                                "/bank", choice, whyNot))
        << "six make a name of 245 characters";
    EXPECT_EQ(choice.Folder.size(), 245u);
    EXPECT_FALSE(MatchCategories({all}, bank, "/bank", choice, whyNot));
    EXPECT_NE(whyNot.find("286 characters, more than the 255"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find("without --category"), std::string::npos) << whyNot;
}

TEST(CategoryChoice, WithoutAnIndexBesideTheBankThereIsNothingToChoose) {
    CategoryChoice choice;
    std::string whyNot;
    EXPECT_EQ(ChooseCategories({"science"}, "/nonexistent/VORLAX.DAT", choice, whyNot),
              CategoryChoiceResult::NoIndex);
    EXPECT_EQ(whyNot,
              "the question bank's categories cannot be read from "
              "/nonexistent/categories/index.tsv: No such file or directory");
}

}  // namespace
