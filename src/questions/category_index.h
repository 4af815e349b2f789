#pragma once
// The question bank by category. Beside the whole bank, VORLAX.DAT, the install holds a folder
// "categories" with one question file per category, NAME.dat (records of 247 bytes, built from
// the bank's source NAME.toml), and an index of them, index.tsv, so that the categories can be
// listed without opening every file.
//
// The index is UTF-8 text: a heading line, then one line per category in name order, each of
// four fields separated by tabs and ended by a line feed:
//
//   name<TAB>questions<TAB>category<TAB>description
//   science<TAB>80<TAB>Science<TAB>Elements, forces, energy, numbers and the rocks of Earth
//
// name is what a player types to choose the category, and the file's name without ".dat";
// questions is the number of records in that file; category (the name as shown) and
// description are written at the top of the category's source.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* CategoryFolderName = "categories";
inline constexpr const char* CategoryIndexName = "index.tsv";
inline constexpr const char* CategoryFileExtension = ".dat";
inline constexpr const char* CategoryIndexHeading = "name\tquestions\tcategory\tdescription";

// A category's name as typed: lower-case ASCII letters, digits and hyphens, starting with a
// letter or digit, so that it is the same on every file system and never reads as an option.
inline constexpr std::size_t CategoryNameCapacity = 40;
// The category as shown fits an answer's field, its description a question line.
inline constexpr std::size_t CategoryTitleCapacity = 30;
inline constexpr std::size_t CategoryDescriptionCapacity = 60;
// A category file is asked from its first 65,536 records, as any question file: the tool builds
// no longer one, and the index counts no more.
inline constexpr std::int64_t MaxCategoryQuestions = 65536;

struct BankCategory {
    std::string Name;  // "film-and-television"
    std::int64_t Questions = 0;
    std::string Title;        // "Film and television", UTF-8
    std::string Description;  // one line, UTF-8
};

bool IsCategoryName(std::string_view name);

// What is wrong with text as a category's title or description of at most capacity characters,
// as a phrase that follows the field's name ("is empty"); empty when nothing is. The text is
// UTF-8 of code page 437's characters, none of them a control character (so no tab or line end
// either): what the game can show, and what a line of the index can hold.
std::string CategoryTextFault(std::string_view text, std::size_t capacity);

// The index file for these categories, heading included.
std::string CategoryIndexText(const std::vector<BankCategory>& categories);

// Reads an index's text into categories; false, with the line and what is wrong with it in
// whyNot, when it is not an index: a wrong heading, a line without four fields, a name that is
// not a category name or comes twice, a count that is not 1 to 65,536, a title or description
// with a fault above.
bool ParseCategoryIndex(std::string_view text, std::vector<BankCategory>& categories,
                        std::string& whyNot);

// Reads the index file at path (a plain file of at most MaxCategoryIndexBytes); false, with
// whyNot (which does not name the file), when it cannot be read or is not an index.
inline constexpr std::size_t MaxCategoryIndexBytes = 256 * 1024;
bool ReadCategoryIndex(const char* path, std::vector<BankCategory>& categories,
                       std::string& whyNot);

// Where the installed category files are: the folder "categories" beside the installed whole
// bank ("/usr/share/games/vorlax/VORLAX.DAT" gives "/usr/share/games/vorlax/categories").
std::string CategoryFolderBeside(std::string_view installedBank);
// The file of one category, and the index, in that folder.
std::string CategoryFilePath(std::string_view categoryFolder, std::string_view name);
std::string CategoryIndexPath(std::string_view categoryFolder);
