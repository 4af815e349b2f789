#include "tools/questions/question_check.h"

#include <cstdio>

#include "tools/questions/cp437_text.h"
#include "tools/questions/record_view.h"

namespace {

// Window columns 37 to 69 hold a right-column answer after its 4-character "<2> " label.
inline constexpr std::size_t WrappingAnswerLength = 29;
inline constexpr std::size_t MaxListedControlBytes = 5;

std::string HexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

class RecordChecker {
  public:
    RecordChecker(CheckReport& report, std::string_view fileName)
        : report_(report), fileName_(fileName) {}

    void Error(std::int64_t number, const std::string& text) {
        report_.Lines.push_back(Prefix(number) + "error: " + text);
        ++report_.Errors;
    }
    void Warning(std::int64_t number, const std::string& text) {
        report_.Lines.push_back(Prefix(number) + "warning: " + text);
        ++report_.Warnings;
    }

    void Check(const QuestionRecord& record, std::int64_t number) {
        for (int i = 0; i < 6; ++i) {
            CheckField(record, i, number);
        }
        CheckRight(static_cast<unsigned char>(record.CorrectAnswer), number);
    }

  private:
    std::string Prefix(std::int64_t number) const {
        std::string prefix = fileName_ + ": ";
        if (number > 0) {
            prefix += "record " + std::to_string(number) + ": ";
        }
        return prefix;
    }

    void CheckField(const QuestionRecord& record, int i, std::int64_t number) {
        FieldView field = FieldOf(record, i);
        std::string name = FieldNames[i];
        if (i < 2) {
            LineShown shown = HowLineShows(i == 0 ? record.QuestionLine1 : record.QuestionLine2);
            if (shown != LineShown::Text) {
                // The marker decides; the text behind it matters only when there is some.
                if (field.Shown.size() > 1) {
                    Warning(number, name + ": its text \"" + Cp437ToUtf8(field.Shown) +
                                        "\" is not shown: its first character is the " +
                                        (shown == LineShown::Hidden
                                             ? "hidden-line marker \"\\\""
                                             : "blank-line marker \";\", so an empty line shows"));
                }
                return;
            }
        }
        if (field.LengthByte > field.Capacity) {
            Error(number, name + ": length byte " + std::to_string(field.LengthByte) +
                              " is over its capacity of " + std::to_string(field.Capacity) +
                              "; the game shows its first " + std::to_string(field.Capacity) +
                              " characters");
        }
        CheckControlBytes(field.Shown, name, number);
        if ((i == 3 || i == 5) && field.Shown.size() >= WrappingAnswerLength) {
            Warning(number, name + " is " + std::to_string(field.Shown.size()) +
                                " characters long; from column 37 it reaches the edge of the "
                                "game window and wraps to the next row");
        }
    }

    void CheckControlBytes(std::string_view text, const std::string& name, std::int64_t number) {
        std::string listed;
        std::size_t found = 0;
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            auto byte = static_cast<unsigned char>(text[pos]);
            if (!IsControlByte(byte)) {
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
        Warning(number, name + ": control bytes show as glyphs: " + listed);
    }

    void CheckRight(unsigned char right, std::int64_t number) {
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
        Error(number, text);
    }

    CheckReport& report_;
    std::string fileName_;
};

std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

CheckReport CheckQuestionFile(std::string_view fileBytes, std::string_view fileName) {
    CheckReport report;
    RecordChecker checker(report, fileName);
    report.Records = WholeRecordCount(fileBytes);
    if (report.Records == 0) {
        checker.Error(0,
                      "no records (a question file holds 247-byte records; the game stops with "
                      "error 100 at the first question)");
    }
    for (std::int64_t n = 0; n < report.Records; ++n) {
        checker.Check(RecordAt(fileBytes, n), n + 1);
    }
    std::size_t partial = fileBytes.size() % QuestionRecordSize;
    if (partial != 0) {
        checker.Error(report.Records + 1, "partial record of " + Counted(partial, "byte", "bytes") +
                                              " at the end; the game never reads it");
    }
    if (report.Records > MaxAskedRecords) {
        checker.Warning(0, "records after " + std::to_string(MaxAskedRecords) +
                               " are never asked: the game draws from the first " +
                               std::to_string(MaxAskedRecords));
    }
    return report;
}

std::string CheckSummary(const CheckReport& report, std::string_view fileName) {
    std::string summary =
        std::string(fileName) + ": " + Counted(report.Records, "record", "records") + ", ";
    if (report.Errors == 0 && report.Warnings == 0) {
        return summary + "no problems";
    }
    return summary + Counted(report.Errors, "error", "errors") + ", " +
           Counted(report.Warnings, "warning", "warnings");
}

int CheckExitStatus(const CheckReport& report) {
    if (report.Errors > 0) {
        return 1;
    }
    return report.Warnings > 0 ? 2 : 0;
}
