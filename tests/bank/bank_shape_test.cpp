// The shape of the question bank in data/, read with the tool's own parser: each category file
// names its category and describes it, keeps its right answers balanced over the four
// positions, and (unless VORLAX_BANK_STRICT is turned off for a bank in the making) no right
// answer comes twice within a file and the bank is big enough.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bank/bank_files.h"
#include "questions/category_index.h"
#include "tools/questions/cp437_text.h"
#include "tools/questions/question_check.h"
#include "tools/questions/question_source.h"

namespace {

constexpr bool Strict = VORLAX_BANK_STRICT != 0;
constexpr int MinQuestions = VORLAX_BANK_MIN_QUESTIONS;
constexpr int MinFiles = VORLAX_BANK_MIN_FILES;
// The same right position this many times in a row is a pattern a player can learn.
constexpr int MaxRun = 4;

const char* const NotStrict = "configured with -DVORLAX_BANK_STRICT=OFF, for a bank in the making";

int RightPosition(const QuestionRecord& record) {
    return record.CorrectAnswer - '0';
}

// What a player types to choose a category is the name it is shown by, in lower case with
// hyphens for spaces: "Film and television" is film-and-television.toml.
std::string TypedName(const std::string& category) {
    std::string typed;
    for (char c : category) {
        typed += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return typed;
}

TEST(BankShape, EachFileNamesItsCategoryAsItsFileNameSaysAndDescribesIt) {
    std::vector<BankFile> bank = LoadBank();
    ASSERT_FALSE(bank.empty()) << "no question sources in " << VORLAX_BANK_SOURCES;
    std::set<std::string> descriptions;
    for (const BankFile& file : bank) {
        std::string stem = file.Name.substr(0, file.Name.size() - std::string(".toml").size());
        EXPECT_TRUE(IsCategoryName(stem)) << file.Name;
        EXPECT_FALSE(file.Category.empty()) << file.Name << ": no category = \"...\" at its top";
        EXPECT_FALSE(file.Description.empty())
            << file.Name << ": no description = \"...\" at its top";
        EXPECT_EQ(TypedName(file.Category), stem) << file.Name << ": category " << file.Category;
        EXPECT_TRUE(descriptions.insert(file.Description).second)
            << file.Name << ": the description of another category: " << file.Description;
    }
}

TEST(BankShape, RightAnswersAreBalancedOverTheFourPositionsInEachFile) {
    std::vector<BankFile> bank = LoadBank();
    ASSERT_FALSE(bank.empty()) << "no question sources in " << VORLAX_BANK_SOURCES;
    for (const BankFile& file : bank) {
        int counts[5] = {};
        int run = 0;
        int previous = 0;
        for (std::size_t i = 0; i < file.Records.size(); ++i) {
            int right = RightPosition(file.Records[i]);
            ASSERT_TRUE(right >= 1 && right <= 4) << file.Name;
            ++counts[right];
            run = right == previous ? run + 1 : 1;
            previous = right;
            EXPECT_LE(run, MaxRun) << file.Name << ":" << file.Lines[i] << ": the " << run
                                   << "th question in a row whose right answer is number " << right;
        }
        auto [least, most] = std::minmax_element(counts + 1, counts + 5);
        EXPECT_LE(*most - *least, 1)
            << file.Name << ": right answers at positions 1 to 4: " << counts[1] << ", "
            << counts[2] << ", " << counts[3] << ", " << counts[4];
    }
}

TEST(BankShape, NoRightAnswerComesTwiceWithinAFile) {
    if (!Strict) {
        GTEST_SKIP() << NotStrict;
    }
    for (const BankFile& file : LoadBank()) {
        std::map<std::string, std::uint32_t> first;
        for (std::size_t i = 0; i < file.Records.size(); ++i) {
            const QuestionRecord& record = file.Records[i];
            std::string right = Cp437ToUtf8(AnswerText(record, RightPosition(record)).View());
            auto [seen, isNew] = first.try_emplace(ComparedText(right), file.Lines[i]);
            EXPECT_TRUE(isNew) << file.Name << ":" << file.Lines[i] << ": the right answer \""
                               << right << "\" is that of the question at line " << seen->second
                               << ", too";
        }
    }
}

TEST(BankShape, HoldsEnoughQuestionsInEnoughFiles) {
    if (!Strict) {
        GTEST_SKIP() << NotStrict;
    }
    std::vector<BankFile> bank = LoadBank();
    std::size_t questions = 0;
    for (const BankFile& file : bank) {
        questions += file.Records.size();
    }
    EXPECT_GE(questions, static_cast<std::size_t>(MinQuestions));
    EXPECT_GE(bank.size(), static_cast<std::size_t>(MinFiles));
}

}  // namespace
