// vorlax-questions index as a user runs it: the index of category sources, read back by the
// game's own reader, and each source it cannot index named without writing anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "questions/category_index.h"
#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

std::string Questions(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text +=
            "\n[[question]]\ntext = [\"Question " + std::to_string(i) +
            "?\"]\nanswers = [\"A\", \"B\", \"C\", \"D\"]\nright = " + std::to_string(i % 4 + 1) +
            "\n";
    }
    return text;
}

std::string Header(const std::string& category, const std::string& description) {
    return "category = \"" + category + "\"\ndescription = \"" + description + "\"\n";
}

TEST(CategoryIndexCommand, IndexesEachSourceByItsFileName) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/data");
    folder.Write("data/space.toml", Header("Space", "Planets, moons and stars") + Questions(3));
    folder.Write("data/film-and-tv.toml",
                 Header("Film and TV", "Caf\u00e9s on screen, \u00bd of them") + Questions(1));
    EXPECT_EQ(RunTool("index data/space.toml data/film-and-tv.toml -o index.tsv"), 0)
        << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt"), "");
    EXPECT_EQ(folder.Read("index.tsv"),
              "name\tquestions\tcategory\tdescription\n"
              "space\t3\tSpace\tPlanets, moons and stars\n"
              "film-and-tv\t1\tFilm and TV\tCaf\u00e9s on screen, \u00bd of them\n");

    std::vector<BankCategory> read;
    std::string whyNot;
    ASSERT_TRUE(ReadCategoryIndex("index.tsv", read, whyNot)) << whyNot;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Name, "space");
    EXPECT_EQ(read[0].Questions, 3);
    EXPECT_EQ(read[1].Title, "Film and TV");

    EXPECT_EQ(RunTool("index data/space.toml -o -"), 0);
    EXPECT_EQ(
        folder.Read("out.txt"),
        "name\tquestions\tcategory\tdescription\nspace\t3\tSpace\tPlanets, moons and stars\n");
}

TEST(CategoryIndexCommand, WritesNothingWhenASourceCannotBeIndexed) {
    TempFolder folder;
    const std::string space = Header("Space", "Planets, moons and stars") + Questions(2);
    folder.Write("space.toml", space);
    folder.Write("bare.toml", Questions(2));
    folder.Write("nameless.toml", "description = \"Only a description\"\n" + Questions(1));
    folder.Write("broken.toml", Header("Broken", "A question with five answers") +
                                    "[[question]]\ntext = [\"Q\"]\nanswers = [\"A\", \"B\", "
                                    "\"C\", \"D\", \"E\"]\nright = 1\n");
    folder.Write("Space Two.toml", Header("Space", "Again") + Questions(1));
    folder.Write("space.txt", Header("Space", "Again") + Questions(1));
    std::filesystem::create_directory(folder.Path() + "/again");
    folder.Write("again/space.toml", Header("Space", "Again") + Questions(1));
    folder.Write("index.tsv", "the index before");

    struct Case {
        std::string Arguments;
        std::string Messages;
    };
    const Case cases[] = {
        {"space.toml bare.toml",
         "bare.toml:1: no category at the top of the file; the index lists each category's name "
         "and description (category = \"...\", description = \"...\")\n"
         "bare.toml:1: no description at the top of the file; the index lists each category's "
         "name and description (category = \"...\", description = \"...\")\n"},
        {"nameless.toml space.toml", "nameless.toml:1: no category at the top of the file"},
        {"space.toml broken.toml",
         "broken.toml:5: \"answers\" has 5 answers; a question has exactly four\n"},
        {"'Space Two.toml'",
         "Space Two.toml: a category's name is its source's file name, NAME.toml, where NAME is "
         "at most 40 lower-case letters, digits and hyphens\n"},
        {"space.txt", "space.txt: a category's name is its source's file name, NAME.toml"},
        {"- <space.toml", "<stdin>: a category's name is its source's file name, NAME.toml"},
        {"space.toml again/space.toml",
         "again/space.toml: the category \"space\" is given twice\n"},
        {"space.toml missing.toml", "missing.toml: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool("index " + c.Arguments + " -o index.tsv"), 1) << c.Arguments;
        std::string err = folder.Read("err.txt");
        EXPECT_NE(err.find(c.Messages), std::string::npos) << c.Arguments << "\n" << err;
        EXPECT_NE(err.find("vorlax-questions: nothing written\n"), std::string::npos) << err;
        EXPECT_EQ(folder.Read("index.tsv"), "the index before") << c.Arguments;
    }

    EXPECT_EQ(RunTool("index space.toml -o space.toml"), 1);
    EXPECT_EQ(folder.Read("space.toml"), space) << "the source is never written over";
    EXPECT_EQ(RunTool("index"), 64);
    EXPECT_EQ(RunTool("index space.toml"), 64);
}

}  // namespace
