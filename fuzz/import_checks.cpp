#include "import_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/questions/cp437_text.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckText(const std::string& text, std::size_t capacity, bool questionLine) {
    Cp437Conversion converted = Utf8ToCp437(text);
    Check(converted.Ok, "every character has a code page 437 glyph");
    Check(!converted.Bytes.empty() && converted.Bytes.size() <= capacity, "texts fit their fields");
    Check(!questionLine || HowLineShows(converted.Bytes[0]) == LineShown::Text,
          "no question line starts with a display marker");
}

}  // namespace

void CheckImport(std::string_view bytes, ImportFormat format) {
    const char* name = format == ImportFormat::Csv ? "fuzz.csv" : "fuzz.json";
    ImportResult result = ImportQuestions(name, bytes, format);
    Check(result.Failed() == result.Questions.empty(), "questions or errors, never both or none");
    for (const ImportMessage& message : result.Messages) {
        Check(message.Text.rfind(name, 0) == 0 && message.Text.size() > std::strlen(name) + 2,
              "every message names the file and says something");
    }
    for (const ImportedQuestion& question : result.Questions) {
        Check(question.Lines.size() == 1 || question.Lines.size() == 2, "one or two lines");
        for (const std::string& line : question.Lines) {
            CheckText(line, 60, true);
        }
        for (const std::string& answer : question.Answers) {
            CheckText(answer, 30, false);
        }
        Check(question.Right >= 1 && question.Right <= 4, "right is 1 to 4");
    }

    ImportResult again = ImportQuestions(name, bytes, format);
    Check(again.Messages.size() == result.Messages.size() &&
              ImportedSource(name, again) == ImportedSource(name, result),
          "the same file reads the same again");

    if (result.Failed()) {
        return;
    }
    std::string source = ImportedSource(name, result);
    SourceResult built = ParseQuestionSource(source);
    if (!built.Errors.empty()) {
        std::fprintf(stderr, "%s\n%s\n", source.c_str(),
                     FormatSourceMessage("imported.toml", built.Errors[0]).c_str());
    }
    Check(built.Errors.empty(), "the source written builds");
    Check(RecordsToBytes(built.Records) == RecordsToBytes(ImportedRecords(result)),
          "the source written builds to the records that build takes from the file");
}
