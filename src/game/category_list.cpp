#include "game/category_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/locale_text.h"
#include "common/plain_file.h"
#include "game/category_choice.h"
#include "questions/question_record.h"
#include "topten/top_ten_lines.h"
#include "topten/top_ten_table.h"

namespace {

// The best entry of the top ten where places would play, read without making anything.
std::string BestEntryWhere(const GameFolderPlaces& places) {
    GameFolder folder;
    GameFileNames names;
    std::string whyNot;
    int fd = OpenGameFolder(places, folder, names, whyNot);
    if (fd < 0) {
        return "";
    }
    std::string best = BestTopTenEntry(fd, names.Ranking);
    ::close(fd);
    return best;
}

// The whole bank's records, from its size; else those of its categories together.
std::int64_t WholeBankQuestions(const char* installedBank,
                                const std::vector<BankCategory>& categories) {
    struct stat info {};
    if (::stat(installedBank, &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<std::int64_t>(info.st_size) / QuestionRecordSize;
    }
    std::int64_t questions = 0;
    for (const BankCategory& category : categories) {
        questions += category.Questions;
    }
    return questions;
}

void WriteLine(std::ostream& out, const std::string& name, std::int64_t questions,
               const std::string& title, const std::string& description, const std::string& best) {
    out << name << '\t' << questions << '\t' << LocaleTextOfUtf8(title) << '\t'
        << LocaleTextOfUtf8(description) << '\t' << LocaleTextOfCp437(best) << '\n';
}

}  // namespace

std::string BestTopTenEntry(int folderFd, const char* ranking) {
    // Static: a reader holds ten lines of 255 characters, too big for the stack.
    static TopTenLineReader reader;
    int fd = KeepIfPlainFile(::openat(folderFd, ranking, PlainFileReadFlags));
    if (fd < 0) {
        return "";
    }
    bool read = ReadTopTenLines(fd, reader);
    ::close(fd);
    if (!read) {
        return "";
    }
    int best = -1;
    for (int i = 0; i < reader.Count; ++i) {
        std::string_view line = reader.Lines[i].View();
        if (line.empty() || line == DefaultTopTenLine) {
            continue;
        }
        if (best < 0 || PercentFromEntry(line) > PercentFromEntry(reader.Lines[best].View())) {
            best = i;
        }
    }
    return best < 0 ? std::string() : std::string(reader.Lines[best].View());
}

bool ListCategories(const GameFolderPlaces& places, std::ostream& out, std::string& whyNot) {
    std::vector<BankCategory> categories;
    if (!ReadBankCategories(places.InstalledBank, categories, whyNot)) {
        return false;
    }
    GameFolderPlaces where = places;
    where.Bundled = true;
    for (const BankCategory& category : categories) {
        where.Category = category.Name;
        WriteLine(out, category.Name, category.Questions, category.Title, category.Description,
                  BestEntryWhere(where));
    }
    where.Category.clear();
    WriteLine(out, "", WholeBankQuestions(places.InstalledBank, categories), WholeBankTitle,
              WholeBankDescription, BestEntryWhere(where));
    out.flush();
    if (!out) {
        whyNot = "cannot write the list of categories";
        return false;
    }
    return true;
}
