#include "tools/questions/question_dump.h"

#include <cstdio>

#include "tools/questions/cp437_text.h"
#include "tools/questions/record_view.h"

namespace {

// The source form of a question line: its marker alone, or its shown text.
std::string LineSource(const ShortString<60>& line) {
    switch (HowLineShows(line)) {
        case LineShown::Hidden:
            return std::string(1, HiddenLineMarker);
        case LineShown::Blank:
            return std::string(1, BlankLineMarker);
        default:
            return Cp437ToUtf8(line.View());
    }
}

std::string HexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// A file name fit for a comment line: no line breaks or bytes that could make the text invalid.
std::string CommentSafe(std::string_view name) {
    std::string out;
    for (char ch : name) {
        auto byte = static_cast<unsigned char>(ch);
        out += byte < 0x20 || byte >= 0x7F ? '?' : ch;
    }
    return out;
}

void DumpRecord(const QuestionRecord& record, std::int64_t number, std::string& out) {
    std::string label = "# record " + std::to_string(number) + ": ";
    for (int i = 0; i < 6; ++i) {
        FieldView field = FieldOf(record, i);
        bool markerLine = i < 2 && HowLineShows(i == 0 ? record.QuestionLine1
                                                       : record.QuestionLine2) != LineShown::Text;
        if (field.LengthByte > field.Capacity && !markerLine) {
            out += label + FieldNames[i] + ": length byte " + std::to_string(field.LengthByte) +
                   " is over its capacity of " + std::to_string(field.Capacity) +
                   "; the game shows its first " + std::to_string(field.Capacity) +
                   " characters, kept here\n";
        }
    }
    out += "[[question]]\ntext = [" + TomlQuoted(LineSource(record.QuestionLine1));
    if (HowLineShows(record.QuestionLine2) != LineShown::Hidden) {
        out += ", " + TomlQuoted(LineSource(record.QuestionLine2));
    }
    out += "]\nanswers = [";
    for (int number = 1; number <= 4; ++number) {
        out += TomlQuoted(Cp437ToUtf8(AnswerText(record, number).View()));
        out += number < 4 ? ", " : "]\n";
    }
    char right = record.CorrectAnswer;
    if (right >= '1' && right <= '4') {
        out += "right = " + std::string(1, right) + "\n";
    } else {
        out += label + "right answer byte " + HexByte(static_cast<unsigned char>(right)) +
               " is not 1 to 4; no key can answer it right\nright = 0\n";
    }
}

}  // namespace

std::string DumpQuestionFile(std::string_view fileBytes, std::string_view fileName) {
    std::int64_t count = WholeRecordCount(fileBytes);
    std::string name = CommentSafe(fileName);
    std::string out = "# VORLAX questions dumped from " + name + ": " + std::to_string(count) +
                      (count == 1 ? " record" : " records") + "\n";
    for (std::int64_t n = 0; n < count; ++n) {
        out += "\n";
        DumpRecord(RecordAt(fileBytes, n), n + 1, out);
    }
    std::size_t partial = fileBytes.size() % QuestionRecordSize;
    if (partial != 0) {
        out += "\n# " + name + " ends with " + std::to_string(partial) +
               " bytes of a partial record " + std::to_string(count + 1) +
               ", which the game never reads; they are left out\n";
    }
    return out;
}
