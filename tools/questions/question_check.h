#pragma once
// Finds what the game would show or judge wrongly in question files and question sources, and
// questions given twice. Records are numbered from 1, as in the comments of a dump; the questions
// of a source are named by the line of their [[question]].

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "questions/question_record.h"

struct CheckReport {
    std::vector<std::string> Lines;  // "NAME: record 12: error: ..."; kept by CheckQuestionFile
    int Errors = 0;
    int Warnings = 0;
    std::int64_t Records = 0;  // the records of a file, the questions of a source
    bool Source = false;
};

// Checks files and sources one after another. Every report line goes to the sink as soon as it is
// found, so a file of any length is checked record by record. A question text or a set of four
// answers already seen, in the same file or an earlier one, is warned about where it comes again.
class QuestionCheck {
  public:
    using LineSink = std::function<void(const std::string& line)>;
    explicit QuestionCheck(LineSink sink) : sink_(std::move(sink)) {}

    // A question file: BeginFile, then each record in file order, then EndFile with the bytes of
    // a partial record after the last whole one.
    void BeginFile(std::string_view name);
    void CheckRecord(const QuestionRecord& record);
    CheckReport EndFile(std::size_t partialBytes);

    // A whole question source: its errors, or else what the game would show wrongly of each of
    // its questions.
    CheckReport CheckSource(std::string_view name, std::string_view text);

  private:
    enum class Severity { Error, Warning };

    // A question's text or a set of four answers, as two independent 64-bit hashes of its
    // ComparedText form: a few bytes for each of the up to 65,536 questions of a file, where the
    // texts themselves would take some 250 bytes.
    struct TextDigest {
        std::uint64_t First;
        std::uint64_t Second;
        bool operator==(const TextDigest&) const = default;
    };
    struct TextDigestHash {
        std::size_t operator()(const TextDigest& digest) const { return digest.First; }
    };
    // Where a text came first: a record of a file, or the line of a source's [[question]].
    struct Place {
        std::uint32_t File;  // in fileNames_
        std::uint32_t Number;
    };

    void Say(const std::string& where, Severity severity, const std::string& text);
    void CheckField(const QuestionRecord& record, int i, const std::string& where);
    void CheckControlBytes(std::string_view text, const std::string& name,
                           const std::string& where);
    void CheckRight(unsigned char right, const std::string& where);
    void CheckRepeats(const QuestionRecord& record, const std::string& where, Place place);

    static TextDigest DigestOf(std::string_view text);
    std::string PlaceName(const Place& place) const;

    LineSink sink_;
    std::string name_;
    CheckReport report_;
    std::vector<std::string> fileNames_;  // every file and source checked so far
    std::vector<bool> fileIsSource_;
    std::unordered_map<TextDigest, Place, TextDigestHash> questionsSeen_;
    std::unordered_map<TextDigest, Place, TextDigestHash> answersSeen_;
};

// One question file in memory, its report lines kept in the report.
CheckReport CheckQuestionFile(std::string_view fileBytes, std::string_view fileName);

// "NAME: 12 records, 1 error, 2 warnings", "NAME: 12 records, no problems"; "questions" for a
// source.
std::string CheckSummary(const CheckReport& report, std::string_view fileName);

// A text (UTF-8, as Cp437ToUtf8 gives it) in the form that two texts are compared in: ASCII letters
// in lower case, each run of blanks as one space, none at the ends.
std::string ComparedText(std::string_view utf8);

// 0 when nothing is wrong, 1 when there is an error, 2 when there are warnings only.
int CheckExitStatus(const CheckReport& report);
