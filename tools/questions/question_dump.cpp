#include "tools/questions/question_dump.h"

#include "common/message_text.h"
#include "tools/questions/acting_bytes.h"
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

// A file name fit for a comment line: no line breaks or bytes that could make the text invalid.
std::string CommentSafe(std::string_view name) {
    std::string out;
    for (char ch : name) {
        auto byte = static_cast<unsigned char>(ch);
        out += byte < 0x20 || byte >= 0x7F ? '?' : ch;
    }
    return out;
}

}  // namespace

std::string DumpHeading(std::string_view fileName, std::int64_t records) {
    return "# VORLAX questions dumped from " + CommentSafe(fileName) + ": " +
           std::to_string(records) + (records == 1 ? " record" : " records") + "\n";
}

std::string DumpRecord(const QuestionRecord& record, std::int64_t number) {
    std::string out = "\n";
    std::string label = "# record " + std::to_string(number) + ": ";
    for (int i = 0; i < 6; ++i) {
        FieldView field = FieldOf(record, i);
        bool markerLine = i < 2 && HowLineShows(i == 0 ? record.QuestionLine1
                                                       : record.QuestionLine2) != LineShown::Text;
        if (markerLine) {
            continue;
        }
        if (field.LengthByte > field.Capacity) {
            out += label + FieldNames[i] + ": " + OverCapacityText(field) + ", kept here\n";
        }
        // Written as its glyph, which build refuses until the text says what it means.
        for (const std::string& acting : ActingBytesIn(field.Shown)) {
            out += label + FieldNames[i] + ": " + acting + "; build refuses it\n";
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
    return out;
}

std::string DumpEnding(std::string_view fileName, std::int64_t records, std::size_t partialBytes) {
    if (partialBytes == 0) {
        return "";
    }
    return "\n# " + CommentSafe(fileName) + " ends with " + std::to_string(partialBytes) +
           " bytes of a partial record " + std::to_string(records + 1) +
           ", which the game never reads; they are left out\n";
}

std::string DumpQuestionFile(std::string_view fileBytes, std::string_view fileName) {
    std::int64_t count = WholeRecordCount(fileBytes);
    std::string out = DumpHeading(fileName, count);
    for (std::int64_t n = 0; n < count; ++n) {
        out += DumpRecord(RecordAt(fileBytes, n), n + 1);
    }
    return out + DumpEnding(fileName, count, fileBytes.size() % QuestionRecordSize);
}
