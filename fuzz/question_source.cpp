// The question tool from any input: the bytes as a TOML question source, and as a question file
// to dump and check. A source gives records or errors, never both and never neither; every record
// it gives fits its fields and shows no byte that the screen acts on, and its category and
// description are texts the bank's index can hold; and a dump that builds again shows and judges
// every question the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "questions/category_index.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/question_check.h"
#include "tools/questions/question_dump.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

template <std::size_t N>
bool Fits(const ShortString<N>& field) {
    return field.Length <= N;
}

bool QuestionLineFits(const ShortString<60>& line) {
    // A marker stands alone; a longer line starting like one is refused.
    bool marker = line.Length > 0 && HowLineShows(line) != LineShown::Text;
    return Fits(line) && (!marker || line.Length == 1);
}

void CheckSource(const SourceResult& result) {
    Check(result.Records.empty() != result.Errors.empty(), "records or errors, never both or none");
    std::uint32_t lastLine = 0;
    for (const SourceMessage& error : result.Errors) {
        Check(error.Line >= 1 && error.Line >= lastLine, "errors name lines in order");
        Check(!error.Text.empty(), "every error says something");
        Check(!FormatSourceMessage("fuzz.toml", error).empty(), "every error can be reported");
        lastLine = error.Line;
    }
    for (const QuestionRecord& record : result.Records) {
        Check(QuestionLineFits(record.QuestionLine1) && QuestionLineFits(record.QuestionLine2),
              "question lines fit and markers stand alone");
        Check(Fits(record.Answer1) && Fits(record.Answer2) && Fits(record.Answer3) &&
                  Fits(record.Answer4),
              "answers fit");
        Check(record.CorrectAnswer >= '1' && record.CorrectAnswer <= '4', "right is 1 to 4");
        for (int field = 0; field < 6; ++field) {
            Check(ActingBytesIn(FieldOf(record, field).Shown).empty(),
                  "no shown text holds a byte the screen acts on");
        }
    }
    Check(result.Errors.empty() || (result.Category.empty() && result.Description.empty()),
          "a category and a description only with the questions");
    Check(result.Category.empty() ||
              CategoryTextFault(result.Category, CategoryTitleCapacity).empty(),
          "a category the index can hold");
    Check(result.Description.empty() ||
              CategoryTextFault(result.Description, CategoryDescriptionCapacity).empty(),
          "a description the index can hold");
}

// The same glyphs on screen: byte 0 shows as a space, as byte 32 does.
bool SameGlyphs(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Cp437ToUnicode[static_cast<std::uint8_t>(a[i])] !=
            Cp437ToUnicode[static_cast<std::uint8_t>(b[i])]) {
            return false;
        }
    }
    return true;
}

bool LinesShowTheSame(const ShortString<60>& a, const ShortString<60>& b) {
    LineShown shown = HowLineShows(a);
    return shown == HowLineShows(b) && (shown != LineShown::Text || SameGlyphs(a.View(), b.View()));
}

bool ShowTheSame(const QuestionRecord& a, const QuestionRecord& b) {
    for (int number = 1; number <= 4; ++number) {
        if (!SameGlyphs(AnswerText(a, number).View(), AnswerText(b, number).View())) {
            return false;
        }
    }
    return LinesShowTheSame(a.QuestionLine1, b.QuestionLine1) &&
           LinesShowTheSame(a.QuestionLine2, b.QuestionLine2) && a.CorrectAnswer == b.CorrectAnswer;
}

// The file's questions dumped to source and built again: when that builds, every question shows
// and judges as the file's own.
void CheckDumpRebuilds(std::string_view fileBytes, bool mustBuild) {
    std::string dump = DumpQuestionFile(fileBytes, "fuzz.dat");
    SourceResult rebuilt = ParseQuestionSource(dump);
    CheckSource(rebuilt);
    if (mustBuild) {
        Check(rebuilt.Errors.empty(), "the dump of built records builds");
    }
    if (!rebuilt.Errors.empty()) {
        return;
    }
    std::int64_t count = WholeRecordCount(fileBytes);
    Check(static_cast<std::int64_t>(rebuilt.Records.size()) == count,
          "the dump keeps every record");
    for (std::int64_t n = 0; n < count; ++n) {
        if (!ShowTheSame(RecordAt(fileBytes, n), rebuilt.Records[static_cast<std::size_t>(n)])) {
            std::fprintf(stderr, "record %lld differs once rebuilt from this dump:\n%s\n",
                         static_cast<long long>(n + 1), dump.c_str());
            Check(false, "a rebuilt question shows and judges the same");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    SourceResult result = ParseQuestionSource(bytes);
    CheckSource(result);
    if (!result.Records.empty()) {
        CheckDumpRebuilds(RecordsToBytes(result.Records), true);
    }

    if (WholeRecordCount(bytes) > 0) {
        CheckReport report = CheckQuestionFile(bytes, "fuzz.dat");
        Check(report.Records == WholeRecordCount(bytes), "the check counts every record");
        Check(!CheckSummary(report, "fuzz.dat").empty(), "the check sums up");
        CheckDumpRebuilds(bytes, false);
    }
    return 0;
}
