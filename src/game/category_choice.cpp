#include "game/category_choice.h"

#include <algorithm>

#include "common/message_text.h"
#include "common/text_helpers.h"

namespace {

// The names there are, after a message: on lines of their own below it, within 80 columns.
std::string NamesThereAre(const std::vector<BankCategory>& bank) {
    std::string text = ". The categories are:";
    std::string line;
    for (std::size_t i = 0; i < bank.size(); ++i) {
        std::string piece = bank[i].Name + (i + 1 < bank.size() ? "," : "");
        if (!line.empty() && line.size() + 1 + piece.size() > 80) {
            text += "\n" + line;
            line.clear();
        }
        line += (line.empty() ? "  " : " ") + piece;
    }
    return text + "\n" + line;
}

// The values split at their commas.
std::vector<std::string> NamesTyped(const std::vector<std::string>& typed) {
    std::vector<std::string> names;
    for (const std::string& value : typed) {
        std::size_t start = 0;
        while (true) {
            std::size_t comma = value.find(',', start);
            names.push_back(
                value.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return names;
}

// The category a name typed stands for: its index in bank, or -1 with whyNot.
int Match(const std::string& typed, const std::vector<BankCategory>& bank, std::string& whyNot) {
    std::string name = AsciiLowered(typed);
    std::string quoted = "\"" + EscapedForMessage(typed) + "\"";
    if (name.empty()) {
        whyNot = "--category: an empty name";
        return -1;
    }
    std::vector<int> starts;
    for (std::size_t i = 0; i < bank.size(); ++i) {
        if (bank[i].Name == name) {
            return static_cast<int>(i);
        }
        if (bank[i].Name.compare(0, name.size(), name) == 0) {
            starts.push_back(static_cast<int>(i));
        }
    }
    if (starts.size() == 1) {
        return starts[0];
    }
    if (starts.empty()) {
        whyNot = "--category: no category is named " + quoted;
    } else {
        whyNot = "--category: " + quoted + " is the start of more than one category (";
        for (std::size_t i = 0; i < starts.size(); ++i) {
            whyNot += (i == 0 ? "" : ", ") + bank[static_cast<std::size_t>(starts[i])].Name;
        }
        whyNot += "); type more of its name";
    }
    return -1;
}

}  // namespace

bool MatchCategories(const std::vector<std::string>& typed, const std::vector<BankCategory>& bank,
                     const std::string& categoryFolder, CategoryChoice& choice,
                     std::string& whyNot) {
    choice = CategoryChoice{};
    std::vector<bool> chosen(bank.size(), false);
    for (const std::string& name : NamesTyped(typed)) {
        int index = Match(name, bank, whyNot);
        if (index < 0) {
            whyNot += NamesThereAre(bank);
            return false;
        }
        chosen[static_cast<std::size_t>(index)] = true;
    }
    for (std::size_t i = 0; i < bank.size(); ++i) {
        if (chosen[i]) {
            choice.Categories.push_back(bank[i]);
        }
    }
    std::sort(choice.Categories.begin(), choice.Categories.end(),
              [](const BankCategory& a, const BankCategory& b) { return a.Name < b.Name; });
    for (const BankCategory& category : choice.Categories) {
        choice.Folder += (choice.Folder.empty() ? "" : "+") + category.Name;
        choice.Files.push_back(CategoryFilePath(categoryFolder, category.Name));
    }
    if (choice.Folder.size() > MaxCategoryFolderName) {
        whyNot = "--category: the folder of these " + std::to_string(choice.Categories.size()) +
                 " categories would be named by " + std::to_string(choice.Folder.size()) +
                 " characters, more than the " + std::to_string(MaxCategoryFolderName) +
                 " a folder name may have. Choose fewer of them, or play the whole bank "
                 "without --category";
        return false;
    }
    return true;
}

bool ReadBankCategories(const char* installedBank, std::vector<BankCategory>& categories,
                        std::string& whyNot) {
    std::string index = CategoryIndexPath(CategoryFolderBeside(installedBank));
    if (!ReadCategoryIndex(index.c_str(), categories, whyNot)) {
        whyNot = "the question bank's categories cannot be read from " + EscapedForMessage(index) +
                 ": " + EscapedForMessage(whyNot);
        return false;
    }
    return true;
}

CategoryChoiceResult ChooseCategories(const std::vector<std::string>& typed,
                                      const char* installedBank, CategoryChoice& choice,
                                      std::string& whyNot) {
    std::vector<BankCategory> bank;
    if (!ReadBankCategories(installedBank, bank, whyNot)) {
        return CategoryChoiceResult::NoIndex;
    }
    if (!MatchCategories(typed, bank, CategoryFolderBeside(installedBank), choice, whyNot)) {
        return CategoryChoiceResult::Mistake;
    }
    return CategoryChoiceResult::Chosen;
}
