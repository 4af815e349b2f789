#include "tools/questions/question_check.h"

#include <algorithm>

#include "common/message_text.h"
#include "common/text_helpers.h"
#include "questions/question_file.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/cp437_text.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"

namespace {

// Window columns 37 to 69 hold a right-column answer after its 4-character "<2> " label.
inline constexpr std::size_t WrappingAnswerLength = 29;
inline constexpr std::size_t MaxListedControlBytes = 5;

// A control byte that the game's screen draws as its glyph.
bool IsGlyphControlByte(unsigned char byte) {
    return (byte < 0x20 || byte == 0x7F) && !IsActingByte(byte);
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What a player reads of a question: its shown lines, one space between them.
std::string ShownQuestion(const QuestionRecord& record) {
    std::string text;
    for (const ShortString<60>* line : {&record.QuestionLine1, &record.QuestionLine2}) {
        if (HowLineShows(*line) == LineShown::Text && line->Size() > 0) {
            text += (text.empty() ? "" : " ") + Cp437ToUtf8(line->View());
        }
    }
    return text;
}

}  // namespace

void QuestionCheck::Say(const std::string& where, Severity severity, const std::string& text) {
    if (severity == Severity::Error) {
        ++report_.Errors;
        sink_(where + "error: " + text);
    } else {
        ++report_.Warnings;
        sink_(where + "warning: " + text);
    }
}

void QuestionCheck::BeginFile(std::string_view name) {
    name_ = name;
    report_ = CheckReport{};
    fileNames_.push_back(name_);
    fileIsSource_.push_back(false);
}

void QuestionCheck::CheckRecord(const QuestionRecord& record) {
    std::int64_t number = ++report_.Records;
    std::string where = name_ + ": record " + std::to_string(number) + ": ";
    for (int i = 0; i < 6; ++i) {
        CheckField(record, i, where);
    }
    CheckRight(static_cast<unsigned char>(record.CorrectAnswer), where);
    if (number <= MaxDrawnRecords) {  // the others are never asked, and said so once
        CheckRepeats(record, where,
                     {static_cast<std::uint32_t>(fileNames_.size() - 1),
                      static_cast<std::uint32_t>(number)});
    }
}

CheckReport QuestionCheck::EndFile(std::size_t partialBytes) {
    std::string where = name_ + ": ";
    if (report_.Records == 0) {
        Say(where, Severity::Error,
            "no records (a question file holds 247-byte records; the game stops with error 100 at "
            "the first question)");
    }
    if (partialBytes != 0) {
        Say(where + "record " + std::to_string(report_.Records + 1) + ": ", Severity::Error,
            "partial record of " +
                Counted(static_cast<std::int64_t>(partialBytes), "byte", "bytes") +
                " at the end; the game never reads it");
    }
    if (report_.Records > MaxDrawnRecords) {
        Say(where, Severity::Warning,
            "records after " + std::to_string(MaxDrawnRecords) +
                " are never asked: the game draws from the first " +
                std::to_string(MaxDrawnRecords));
    }
    return report_;
}

CheckReport QuestionCheck::CheckSource(std::string_view name, std::string_view text) {
    name_ = name;
    report_ = CheckReport{};
    report_.Source = true;
    fileNames_.push_back(name_);
    fileIsSource_.push_back(true);
    SourceResult result = ParseQuestionSource(text);
    for (const SourceMessage& error : result.Errors) {
        Say(name_ + ":" + std::to_string(error.Line) + ": ", Severity::Error, error.Text);
    }
    for (std::size_t i = 0; i < result.Records.size(); ++i) {
        const QuestionRecord& record = result.Records[i];
        std::string where = name_ + ":" + std::to_string(result.RecordLines[i]) + ": ";
        // A source gives only what fits, and only the characters its writer chose: of the checks
        // of a file, only the wrapping answers can apply.
        for (int field = 2; field < 6; ++field) {
            CheckField(record, field, where);
        }
        CheckRepeats(record, where,
                     {static_cast<std::uint32_t>(fileNames_.size() - 1), result.RecordLines[i]});
    }
    report_.Records = static_cast<std::int64_t>(result.Records.size());
    return report_;
}

void QuestionCheck::CheckField(const QuestionRecord& record, int i, const std::string& where) {
    FieldView field = FieldOf(record, i);
    std::string name = FieldNames[i];
    if (i < 2) {
        LineShown shown = HowLineShows(i == 0 ? record.QuestionLine1 : record.QuestionLine2);
        if (shown != LineShown::Text) {
            // The marker decides; the text behind it matters only when there is some.
            if (field.Shown.size() > 1) {
                Say(where, Severity::Warning,
                    name + ": its text " + Quoted(Cp437ToUtf8(field.Shown)) +
                        " is not shown: its first character is the " +
                        (shown == LineShown::Hidden
                             ? "hidden-line marker \"\\\""
                             : "blank-line marker \";\", so an empty line shows"));
            }
            return;
        }
    }
    if (field.LengthByte > field.Capacity) {
        Say(where, Severity::Error, name + ": " + OverCapacityText(field));
    }
    if (!report_.Source) {
        CheckControlBytes(field.Shown, name, where);
    }
    if ((i == 3 || i == 5) && field.Shown.size() >= WrappingAnswerLength) {
        Say(where, Severity::Warning,
            name + " is " + std::to_string(field.Shown.size()) +
                " characters long; from column 37 it reaches the edge of the game window and "
                "wraps to the next row");
    }
}

void QuestionCheck::CheckControlBytes(std::string_view text, const std::string& name,
                                      const std::string& where) {
    for (const std::string& acting : ActingBytesIn(text)) {
        Say(where, Severity::Error, name + ": " + acting);
    }
    std::string listed;
    std::size_t found = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (!IsGlyphControlByte(byte)) {
            continue;
        }
        if (++found <= MaxListedControlBytes) {
            listed += (found > 1 ? ", " : "") + HexByte(byte) + " at character " +
                      std::to_string(pos + 1) + " (" +
                      Cp437ToUtf8(std::string_view(&text[pos], 1)) + ")";
        }
    }
    if (found == 0) {
        return;
    }
    if (found > MaxListedControlBytes) {
        listed += " and " + std::to_string(found - MaxListedControlBytes) + " more";
    }
    Say(where, Severity::Warning, name + ": control bytes show as glyphs: " + listed);
}

void QuestionCheck::CheckRight(unsigned char right, const std::string& where) {
    if (right >= '1' && right <= '4') {
        return;
    }
    std::string text = "right answer byte " + HexByte(right) +
                       " is not \"1\" to \"4\"; no answer key can be right";
    if (right == '0') {
        text += " (a time-up counts as right)";
    } else if (right == 0) {
        text += " (quitting counts as right)";
    }
    Say(where, Severity::Error, text);
}

QuestionCheck::TextDigest QuestionCheck::DigestOf(std::string_view text) {
    // FNV-1a beside the standard library's own string hash, two unrelated 64-bit functions: two
    // different texts that agree in both are not to be expected among the questions of any
    // number of files.
    std::uint64_t fnv = 0xCBF29CE484222325u;
    for (char ch : text) {
        fnv = (fnv ^ static_cast<unsigned char>(ch)) * 0x100000001B3u;
    }
    return {std::hash<std::string_view>{}(text), fnv};
}

std::string QuestionCheck::PlaceName(const Place& place) const {
    const std::string& file = fileNames_[place.File];
    return fileIsSource_[place.File] ? file + ":" + std::to_string(place.Number)
                                     : file + " record " + std::to_string(place.Number);
}

void QuestionCheck::CheckRepeats(const QuestionRecord& record, const std::string& where,
                                 Place place) {
    std::string question = ShownQuestion(record);
    std::string key = ComparedText(question);
    if (!key.empty()) {
        auto [first, isNew] = questionsSeen_.try_emplace(DigestOf(key), place);
        if (!isNew) {
            Say(where, Severity::Warning,
                "the same question as " + PlaceName(first->second) + ": " + Quoted(question));
        }
    }
    std::string answers;
    std::vector<std::string> compared;
    for (int number = 1; number <= 4; ++number) {
        std::string answer = Cp437ToUtf8(AnswerText(record, number).View());
        answers += (number > 1 ? ", " : "") + Quoted(answer);
        compared.push_back(ComparedText(answer));
    }
    std::sort(compared.begin(), compared.end());
    if (compared.back().empty()) {
        return;  // four empty answers
    }
    std::string set;
    for (const std::string& answer : compared) {
        set += answer + '\n';  // no answer holds a line end: Cp437ToUtf8 gives byte 10 as ◙
    }
    auto [first, isNew] = answersSeen_.try_emplace(DigestOf(set), place);
    if (!isNew) {
        Say(where, Severity::Warning,
            "the same four answers as " + PlaceName(first->second) + ": " + answers);
    }
}

CheckReport CheckQuestionFile(std::string_view fileBytes, std::string_view fileName) {
    std::vector<std::string> lines;
    QuestionCheck check([&lines](const std::string& line) { lines.push_back(line); });
    check.BeginFile(fileName);
    std::int64_t count = WholeRecordCount(fileBytes);
    for (std::int64_t n = 0; n < count; ++n) {
        check.CheckRecord(RecordAt(fileBytes, n));
    }
    CheckReport report = check.EndFile(fileBytes.size() % QuestionRecordSize);
    report.Lines = std::move(lines);
    return report;
}

std::string CheckSummary(const CheckReport& report, std::string_view fileName) {
    std::string summary = std::string(fileName) + ": " +
                          (report.Source ? Counted(report.Records, "question", "questions")
                                         : Counted(report.Records, "record", "records")) +
                          ", ";
    if (report.Errors == 0 && report.Warnings == 0) {
        return summary + "no problems";
    }
    return summary + Counted(report.Errors, "error", "errors") + ", " +
           Counted(report.Warnings, "warning", "warnings");
}

std::string ComparedText(std::string_view utf8) {
    std::string out;
    bool blank = false;
    for (char ch : utf8) {
        if (ch == ' ' || ch == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += AsciiLower(ch);
    }
    return out;
}

int CheckExitStatus(const CheckReport& report) {
    if (report.Errors > 0) {
        return 1;
    }
    return report.Warnings > 0 ? 2 : 0;
}
