#include "tools/questions/category_index_command.h"

#include <string_view>

#include "common/message_text.h"
#include "questions/category_index.h"
#include "tools/questions/question_source.h"
#include "tools/questions/tool_commands.h"
#include "tools/questions/tool_files.h"
#include "tools/questions/tool_input.h"

namespace {

// The category's name from its source's path: the last part without ".toml"; empty when that is
// no category name.
std::string NameOfSource(std::string_view path) {
    if (!IsQuestionSource(path)) {
        return "";
    }
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name.remove_suffix(std::string_view(".toml").size());
    return IsCategoryName(name) ? std::string(name) : std::string();
}

// One source's line of the index; false, with its problems on err, when it cannot have one.
bool ReadCategory(const std::string& source, const std::vector<BankCategory>& before,
                  BankCategory& category, std::ostream& err) {
    std::string name = InputDisplayName(source);
    category.Name = NameOfSource(source);
    if (category.Name.empty()) {
        WriteMessageLine(err, name +
                                  ": a category's name is its source's file name, NAME.toml, "
                                  "where NAME is at most 40 lower-case letters, digits and "
                                  "hyphens");
        return false;
    }
    for (const BankCategory& other : before) {
        if (other.Name == category.Name) {
            WriteMessageLine(err, name + ": the category \"" + category.Name + "\" is given twice");
            return false;
        }
    }
    std::string text;
    std::string error;
    if (!ReadWholeInput(source, text, error)) {
        WriteMessageLine(err, error);
        return false;
    }
    SourceResult result = ParseSourceTellingErrors(source, text, err);
    if (!result.Errors.empty()) {
        return false;
    }
    bool ok = true;
    for (auto [key, value] :
         {std::pair{"category", &result.Category}, std::pair{"description", &result.Description}}) {
        if (value->empty()) {
            WriteMessageLine(err, name + ":1: no " + key +
                                      " at the top of the file; the index lists each "
                                      "category's name and description (category = \"...\", "
                                      "description = \"...\")");
            ok = false;
        }
    }
    auto questions = static_cast<std::int64_t>(result.Records.size());
    if (questions > MaxCategoryQuestions) {
        WriteMessageLine(err, name + ": " + std::to_string(questions) +
                                  " questions; the game asks only the first " +
                                  std::to_string(MaxCategoryQuestions));
        ok = false;
    }
    category.Questions = questions;
    category.Title = result.Category;
    category.Description = result.Description;
    return ok;
}

}  // namespace

int RunIndex(const std::vector<std::string>& sources, const std::string& output,
             std::ostream& err) {
    std::string sameFile;
    if (OutputIsASource(output, sources, sameFile)) {
        WriteMessageLine(err, sameFile);
        return 1;
    }
    std::vector<BankCategory> categories;
    bool ok = true;
    for (const std::string& source : sources) {
        BankCategory category;
        if (ReadCategory(source, categories, category, err)) {
            categories.push_back(std::move(category));
        } else {
            ok = false;
        }
    }
    if (!ok) {
        WriteMessageLine(err, "vorlax-questions: nothing written");
        return 1;
    }
    return WriteCommandOutput(output, CategoryIndexText(categories), err) ? 0 : 1;
}
