#include "tools/questions/question_import.h"

#include <algorithm>
#include <cstdio>

#include "common/cp437.h"
#include "common/text_helpers.h"
#include "common/utf8.h"
#include "tools/questions/cp437_text.h"
#include "tools/questions/import_csv.h"
#include "tools/questions/import_json.h"
#include "tools/questions/import_text.h"
#include "tools/questions/record_view.h"
#include "tools/questions/windows_1252.h"

namespace {

// 64-bit FNV-1a: the seed of a file's right-answer places, from the questions themselves.
std::uint64_t HashOf(std::uint64_t hash, std::string_view text) {
    for (char ch : text) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 0x100000001B3u;
    }
    return hash * 0x100000001B3u;  // the end of one text differs from the next one's start
}

// SplitMix64: the same numbers from the same seed on every machine.
std::uint64_t NextNumber(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// A text for a comment line: code page 437 characters as they are, anything else (a line end,
// a control, a character the game lacks) as \uXXXX, so that the comment stays one line of
// valid TOML.
std::string CommentText(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            out += '?';
            ++pos;
            continue;
        }
        pos += length;
        bool shown = codePoint >= 0x20 && codePoint != 0x7F && codePoint != 0xA0 &&
                     (codePoint < 0x80 || UnicodeToCp437(codePoint) >= 0);
        if (shown) {
            AppendUtf8(out, codePoint);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, codePoint > 0xFFFF ? "\\U%08X" : "\\u%04X",
                          static_cast<unsigned>(codePoint));
            out += escape;
        }
    }
    return out;
}

std::string Cp437Of(const std::string& utf8) {
    return Utf8ToCp437(utf8).Bytes;
}

}  // namespace

bool ImportResult::Failed() const {
    for (const ImportMessage& message : Messages) {
        if (!message.Warning) {
            return true;
        }
    }
    return false;
}

std::string ImportCollector::Prefix(std::uint32_t line) const {
    return line == 0 ? fileName_ + ": " : fileName_ + ":" + std::to_string(line) + ": ";
}

void ImportCollector::Add(const ImportPlace& place, bool warning, std::string_view text) {
    result_.Messages.push_back({warning, Prefix(place.Line) + place.Label + ": " +
                                             (warning ? "warning: " : "") + std::string(text)});
}

void ImportCollector::FileError(std::uint32_t line, std::string_view text) {
    result_.Messages.push_back({false, Prefix(line) + std::string(text)});
}

void ImportCollector::FileWarning(std::uint32_t line, std::string_view text) {
    result_.Messages.push_back({true, Prefix(line) + "warning: " + std::string(text)});
}

void ImportCollector::Take(const ImportPlace& place, const FoundQuestion& found) {
    FittedText question = FitQuestion(found.Question, "question");
    FittedText answers[4];
    bool ok = question.Problems.empty();
    replaced_ += question.Replaced;
    for (const std::string& problem : question.Problems) {
        Error(place, problem);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        answers[i] = FitAnswer(found.Answers[i], found.AnswerNames[i]);
        replaced_ += answers[i].Replaced;
        ok = ok && answers[i].Problems.empty();
        for (const std::string& problem : answers[i].Problems) {
            Error(place, problem);
        }
    }
    if (!ok) {
        return;
    }
    ImportedQuestion taken;
    taken.Lines = std::move(question.Lines);
    for (std::size_t i = 0; i < 4; ++i) {
        taken.Answers[i] = std::move(answers[i].Lines[0]);
    }
    taken.Right = found.Right;
    taken.Comment = found.Comment;
    result_.Questions.push_back(std::move(taken));
}

ImportResult ImportCollector::Finish() {
    if (replaced_ > 0) {
        FileWarning(0, std::to_string(replaced_) + (replaced_ == 1 ? " character" : " characters") +
                           " that code page 437 lacks replaced by plain ones (typographic quotes, "
                           "dashes, ellipses, no-break spaces)");
    }
    if (!result_.Failed() && result_.Questions.empty()) {
        FileError(0, "no questions");
    }
    if (result_.Failed()) {
        result_.Questions.clear();
        return std::move(result_);
    }
    // The questions whose right answer is still to be placed are those with Right 0.
    std::uint64_t seed = 0xCBF29CE484222325u;
    std::size_t openCount = 0;
    for (std::size_t i = 0; i < result_.Questions.size(); ++i) {
        if (result_.Questions[i].Right != 0) {
            continue;
        }
        ++openCount;
        for (const std::string& line : result_.Questions[i].Lines) {
            seed = HashOf(seed, line);
        }
        for (const std::string& answer : result_.Questions[i].Answers) {
            seed = HashOf(seed, answer);
        }
    }
    std::vector<int> places = RightAnswerPlaces(openCount, seed);
    std::size_t next = 0;
    for (std::size_t i = 0; i < result_.Questions.size(); ++i) {
        if (result_.Questions[i].Right != 0) {
            continue;
        }
        // The right answer moves to its place; the wrong ones keep their order around it.
        ImportedQuestion& question = result_.Questions[i];
        int place = places[next++];
        std::rotate(question.Answers.begin(), question.Answers.begin() + 1,
                    question.Answers.begin() + place);
        question.Right = place;
    }
    return std::move(result_);
}

std::vector<int> RightAnswerPlaces(std::size_t count, std::uint64_t seed) {
    // Blocks of four, each a shuffle of 1 to 4: after any number of questions the counts differ
    // by at most one, and a place repeats only where one block ends and the next starts.
    std::vector<int> places;
    places.reserve(count + 4);
    while (places.size() < count) {
        int block[4] = {1, 2, 3, 4};
        for (int i = 3; i > 0; --i) {
            auto j = static_cast<int>(NextNumber(seed) % static_cast<std::uint64_t>(i + 1));
            std::swap(block[i], block[j]);
        }
        places.insert(places.end(), block, block + 4);
    }
    places.resize(count);
    return places;
}

std::optional<ImportFormat> ImportFormatOfName(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string ending = AsciiLowered(path.substr(dot));
    if (ending == ".csv" || ending == ".tsv") {
        return ImportFormat::Csv;
    }
    if (ending == ".json") {
        return ImportFormat::Json;
    }
    return std::nullopt;
}

ImportFormat GuessImportFormat(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    bool json = first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '[');
    return json ? ImportFormat::Json : ImportFormat::Csv;
}

ImportResult ImportQuestions(std::string_view fileName, std::string_view bytes,
                             ImportFormat format) {
    ImportCollector collector(fileName);
    if (format == ImportFormat::Csv) {
        ReadCsvQuestions(bytes, collector);
    } else {
        ReadTriviaJson(bytes, collector);
    }
    return collector.Finish();
}

std::string ImportedSource(std::string_view fileName, const ImportResult& result) {
    std::size_t count = result.Questions.size();
    std::string out = "# VORLAX questions imported from " + CommentText(fileName) + ": " +
                      std::to_string(count) + (count == 1 ? " question\n" : " questions\n");
    for (const ImportedQuestion& question : result.Questions) {
        out += "\n";
        if (!question.Comment.empty()) {
            out += "# " + CommentText(question.Comment) + "\n";
        }
        out += "[[question]]\ntext = [";
        for (std::size_t i = 0; i < question.Lines.size(); ++i) {
            out += (i > 0 ? ", " : "") + TomlQuoted(question.Lines[i]);
        }
        out += "]\nanswers = [";
        for (std::size_t i = 0; i < 4; ++i) {
            out += (i > 0 ? ", " : "") + TomlQuoted(question.Answers[i]);
        }
        out += "]\nright = " + std::to_string(question.Right) + "\n";
    }
    return out;
}

std::vector<QuestionRecord> ImportedRecords(const ImportResult& result) {
    std::vector<QuestionRecord> records;
    records.reserve(result.Questions.size());
    for (const ImportedQuestion& question : result.Questions) {
        QuestionRecord record{};
        record.QuestionLine1.Assign(Cp437Of(question.Lines[0]));
        record.QuestionLine2.Assign(question.Lines.size() > 1 ? Cp437Of(question.Lines[1])
                                                              : std::string(1, HiddenLineMarker));
        ShortString<30>* answers[4] = {&record.Answer1, &record.Answer2, &record.Answer3,
                                       &record.Answer4};
        for (std::size_t i = 0; i < 4; ++i) {
            answers[i]->Assign(Cp437Of(question.Answers[i]));
        }
        record.CorrectAnswer = static_cast<char>('0' + question.Right);
        records.push_back(record);
    }
    return records;
}

std::uint32_t LineOfOffset(std::string_view text, std::size_t offset) {
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

bool ReportNotUtf8(std::string_view text, std::string_view saveAs, ImportCollector& collector) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        collector.FileError(1, "is UTF-16, not UTF-8: " + std::string(saveAs));
        return true;
    }
    std::size_t first = std::string_view::npos;
    std::uint32_t firstLine = 0;
    std::uint32_t line = 1;
    std::uint32_t lastLine = 0;
    std::size_t otherLines = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            if (first == std::string_view::npos) {
                first = pos;
                firstLine = line;
            } else if (line != lastLine) {
                ++otherLines;
            }
            lastLine = line;
            length = 1;
        } else if (codePoint == '\n' ||
                   (codePoint == '\r' && (pos + 1 >= text.size() || text[pos + 1] != '\n'))) {
            ++line;
        }
        pos += length;
    }
    if (first == std::string_view::npos) {
        return false;
    }
    auto byte = static_cast<unsigned char>(text[first]);
    std::string message = "not UTF-8: byte " + HexByte(byte);
    char32_t windows = Windows1252ToUnicode(byte);
    if (windows >= 0x80) {
        message += " (\"" + Utf8Of(windows) + "\" in Windows-1252)";
    }
    if (otherLines > 0) {
        message += ", and " + std::to_string(otherLines) +
                   (otherLines == 1 ? " more line" : " more lines");
    }
    collector.FileError(firstLine, message + "; " + std::string(saveAs));
    return true;
}
