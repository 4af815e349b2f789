#pragma once
// Questions brought in from files made elsewhere: a spreadsheet saved as CSV, or trivia JSON.
// What the readers share lives here. A reader hands each question over as it stands in its
// file; the collector makes its texts fit (import_text.h), reports every problem by the
// question's place in the file, and places the right answers that the file leaves open. The
// questions come out as TOML source, which the tool's import command writes, or as records,
// which build writes: the same questions either way.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_record.h"

struct ImportMessage {
    bool Warning = false;
    std::string Text;  // the whole message: "quiz.csv:5: row 5: answer2 is empty"
};

struct ImportedQuestion {
    std::vector<std::string> Lines;      // one or two, UTF-8, each fits a question line
    std::array<std::string, 4> Answers;  // UTF-8, each fits an answer
    int Right = 0;                       // 1 to 4
    std::string Comment;                 // the text of a comment line above it, or empty
};

struct ImportResult {
    std::vector<ImportedQuestion> Questions;  // complete only when no message is an error
    std::vector<ImportMessage> Messages;      // in the order found
    bool Failed() const;
};

// Where a question stands in its file, as messages name it.
struct ImportPlace {
    std::uint32_t Line = 0;  // 1-based; 0 in a file whose lines say nothing (JSON)
    std::string Label;       // "row 5", "results[3]"
};

// A question as a reader found it.
struct FoundQuestion {
    std::string Question;
    std::array<std::string, 4> Answers;
    // The names of the answers' fields in messages ("answer2", "correct_answer").
    std::array<std::string, 4> AnswerNames;
    // 1 to 4; 0 when the file leaves the place open: Answers[0] is the right one.
    int Right = 0;
    std::string Comment;
};

// Gathers one file's questions and messages.
class ImportCollector {
  public:
    explicit ImportCollector(std::string_view fileName) : fileName_(fileName) {}

    void Error(const ImportPlace& place, std::string_view text) { Add(place, false, text); }
    void Warning(const ImportPlace& place, std::string_view text) { Add(place, true, text); }
    // A message about the whole file, at a line (0 for none).
    void FileError(std::uint32_t line, std::string_view text);
    void FileWarning(std::uint32_t line, std::string_view text);

    // Makes the question fit; keeps it, or reports each of its problems.
    void Take(const ImportPlace& place, const FoundQuestion& found);

    // The questions, with the open right answers placed, and the messages, with the count of
    // replaced characters and an error for a file without questions.
    ImportResult Finish();

  private:
    void Add(const ImportPlace& place, bool warning, std::string_view text);
    std::string Prefix(std::uint32_t line) const;

    std::string fileName_;
    ImportResult result_;
    int replaced_ = 0;
};

// Places the right answers: each position gets a quarter of them (give or take one), and no
// position comes more than three times in a row (at most twice, in fact). seed makes the
// order; the same seed gives the same places.
std::vector<int> RightAnswerPlaces(std::size_t count, std::uint64_t seed);

enum class ImportFormat { Csv, Json };

// The format a name gives: .csv and .tsv, .json (in any case); none for any other name.
std::optional<ImportFormat> ImportFormatOfName(std::string_view path);
// For a name that gives none: JSON when the first character is "{" or "[", else CSV.
ImportFormat GuessImportFormat(std::string_view bytes);

// Reads one file of the format.
ImportResult ImportQuestions(std::string_view fileName, std::string_view bytes,
                             ImportFormat format);

// The questions as TOML source, under a comment naming the file.
std::string ImportedSource(std::string_view fileName, const ImportResult& result);
// The questions as records.
std::vector<QuestionRecord> ImportedRecords(const ImportResult& result);

// Helpers for the readers.

// The 1-based line of a byte offset: LF, CR LF and CR each end a line.
std::uint32_t LineOfOffset(std::string_view text, std::size_t offset);
// Reports the first stretch of text that is not UTF-8 (or a UTF-16 file), with how to save the
// file again; false when it is all UTF-8. saveAs is the advice.
bool ReportNotUtf8(std::string_view text, std::string_view saveAs, ImportCollector& collector);
