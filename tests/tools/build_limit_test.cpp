// build refuses more questions than the game can draw, rather than writing some it never asks.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "questions/question_file.h"
#include "support/temp_folder.h"
#include "tools/questions/question_check.h"
#include "tools/questions/tool_commands.h"

namespace {

TEST(BuildLimit, MoreQuestionsThanTheGameDrawsAreRefused) {
    TempFolder folder;
    const std::string question =
        "[[question]]\ntext = [\"Q\"]\nanswers = [\"a\", \"b\", \"c\", \"d\"]\nright = 1\n";
    std::string half;
    for (std::int64_t n = 0; n < MaxDrawnRecords / 2; ++n) {
        half += question;
    }
    folder.Write("half.toml", half);
    folder.Write("one.toml", question);
    std::ostringstream err;
    EXPECT_EQ(RunBuild({"half.toml", "half.toml", "one.toml"}, "Q.DAT", err), 1);
    EXPECT_EQ(err.str(),
              "vorlax-questions: 65537 questions; the game asks only the first 65536\n"
              "vorlax-questions: nothing written\n");
    EXPECT_FALSE(folder.Exists("Q.DAT"));
}

}  // namespace
