// The bank's categories as the build leaves them beside the whole bank: one question file per
// data/NAME.toml holding exactly its questions, an index that lists each with its count, name and
// description, and the whole bank made of the categories in name order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bank/bank_files.h"
#include "questions/category_index.h"
#include "questions/question_record.h"
#include "tools/questions/record_view.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(BankCategories, EachSourceIsACategoryFileListedInTheIndex) {
    const fs::path folder = fs::path(VORLAX_BANK_BUILT) / CategoryFolderName;
    std::vector<BankCategory> index;
    std::string whyNot;
    ASSERT_TRUE(ReadCategoryIndex(CategoryIndexPath(folder.string()).c_str(), index, whyNot))
        << whyNot;
    std::vector<BankFile> sources = LoadBank();
    ASSERT_FALSE(HasFailure()) << "a source does not parse";
    ASSERT_EQ(index.size(), sources.size());

    std::string wholeBank;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const BankFile& source = sources[i];
        const BankCategory& category = index[i];
        EXPECT_EQ(category.Name, fs::path(source.Name).stem().string());
        EXPECT_EQ(category.Questions, static_cast<std::int64_t>(source.Records.size()));
        EXPECT_EQ(category.Title, source.Category);
        EXPECT_EQ(category.Description, source.Description);

        std::string file = Bytes(CategoryFilePath(folder.string(), category.Name));
        EXPECT_EQ(file.size(), static_cast<std::size_t>(category.Questions) * QuestionRecordSize)
            << category.Name;
        EXPECT_TRUE(file == RecordsToBytes(source.Records))
            << category.Name << CategoryFileExtension << " is not its source's questions";
        wholeBank += file;
    }
    EXPECT_TRUE(wholeBank == Bytes(fs::path(VORLAX_BANK_BUILT) / "VORLAX.DAT"))
        << "the whole bank is not its categories in name order";
}

}  // namespace
