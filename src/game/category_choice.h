#pragma once
// The categories of the question bank that a player chooses with --category, matched against the
// index of the installed bank's category files (questions/category_index.h).
//
// Each value names one category or several separated by commas. Case is ignored, and a prefix of
// a name is enough when it is the start of that name alone (film for film-and-television); a
// name typed in full is that category even when it starts another one. Every choice plays in a
// folder of its own: the category's name, or for several the names in name order joined by "+"
// (history+science), which is also the order their questions are put together in.

#include <string>
#include <vector>

#include "questions/category_index.h"

// What was chosen: the categories in name order, each once.
struct CategoryChoice {
    std::vector<BankCategory> Categories;
    std::string Folder;              // "science", "history+science"
    std::vector<std::string> Files;  // each category's installed question file, in that order
};

// A folder name is at most this long on the file systems the game plays on.
inline constexpr std::size_t MaxCategoryFolderName = 255;

// Matches the values typed to the categories of bank, installed in categoryFolder. False, with
// whyNot saying which name is unknown, ambiguous or empty and listing the names there are, or
// when the choice's folder name would be too long.
bool MatchCategories(const std::vector<std::string>& typed, const std::vector<BankCategory>& bank,
                     const std::string& categoryFolder, CategoryChoice& choice,
                     std::string& whyNot);

// The categories of the bank that comes with the game, from the index beside it. False, with
// whyNot naming the index and why, when it cannot be read.
bool ReadBankCategories(const char* installedBank, std::vector<BankCategory>& categories,
                        std::string& whyNot);

// How a choice ended: chosen, a command-line mistake (an unknown, ambiguous or empty name), or no
// index of the installed bank to choose from.
enum class CategoryChoiceResult { Chosen, Mistake, NoIndex };

// ReadBankCategories, then MatchCategories.
CategoryChoiceResult ChooseCategories(const std::vector<std::string>& typed,
                                      const char* installedBank, CategoryChoice& choice,
                                      std::string& whyNot);
