#include "tools/questions/question_source.h"

#include <toml++/toml.h>
#include <algorithm>

#include "common/utf8.h"
#include "questions/category_index.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/cp437_text.h"
#include "tools/questions/toml_guard.h"

namespace {

std::uint32_t LineOf(const toml::node& node) {
    return std::max<std::uint32_t>(node.source().begin.line, 1);
}

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

const char* TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number with a fraction";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::table:
            return "a table";
        default:
            return "a date or time";
    }
}

class QuestionReader {
  public:
    explicit QuestionReader(std::vector<SourceMessage>& errors) : errors_(errors) {}

    // Fills record from one [[question]] table; false when anything in it is wrong.
    bool Read(const toml::table& question, QuestionRecord& record) {
        bool ok = true;
        for (auto&& [key, value] : question) {
            if (key != "text" && key != "answers" && key != "right") {
                // TOML puts a key written below a [[question]] into that question.
                const char* fileKey = key == "category" || key == "description"
                                          ? "; a file's category and description go at its "
                                            "top, before the first [[question]]"
                                          : "";
                Error(std::max<std::uint32_t>(key.source().begin.line, 1),
                      "unknown key " + Quoted(UnguardTomlText(key.str())) +
                          " in a question (the keys are text, answers and right" + fileKey + ")");
                ok = false;
            }
        }
        std::uint32_t questionLine = LineOf(question);
        ok = ReadText(question.get("text"), questionLine, record) && ok;
        ok = ReadAnswers(question.get("answers"), questionLine, record) && ok;
        ok = ReadRight(question.get("right"), questionLine, record) && ok;
        return ok;
    }

    // Reads one of the file's own keys, category or description, as its UTF-8 text; false when
    // it is not plain text of code page 437 within capacity.
    bool ReadFileText(const toml::node& node, std::string_view key, std::size_t capacity,
                      std::string& text) {
        std::string what = Quoted(key);
        const toml::value<std::string>* value = node.as_string();
        if (value == nullptr) {
            Error(LineOf(node), what + " must be a string, not " + TypeName(node));
            return false;
        }
        std::string utf8 = UnguardTomlText(value->get());
        std::string fault = CategoryTextFault(utf8, capacity);
        if (!fault.empty()) {
            Error(LineOf(node), what + " " + fault);
            return false;
        }
        text = std::move(utf8);
        return true;
    }

  private:
    void Error(std::uint32_t line, std::string text) { errors_.push_back({line, std::move(text)}); }

    // Converts a string node to code page 437 within capacity; what names it in messages.
    bool ReadField(const toml::node& node, const std::string& what, std::size_t capacity,
                   std::string& bytes) {
        const toml::value<std::string>* text = node.as_string();
        if (text == nullptr) {
            Error(LineOf(node), what + " must be a string, not " + TypeName(node));
            return false;
        }
        Cp437Conversion converted = Utf8ToCp437(UnguardTomlText(text->get()));
        if (converted.InvalidUtf8) {
            Error(LineOf(node), what + " is not valid UTF-8");
            return false;
        }
        bool ok = true;
        for (char32_t missing : converted.MissingCodePoints) {
            Error(LineOf(node), what + ": " + Quoted(Utf8Of(missing)) + " (" +
                                    CodePointName(missing) + ") has no code page 437 character");
            ok = false;
        }
        // A glyph whose byte the game's screen acts on would not show as itself.
        for (const std::string& acting : ActingBytesIn(converted.Bytes)) {
            Error(LineOf(node), what + ": " + acting);
            ok = false;
        }
        if (converted.Bytes.size() > capacity) {
            Error(LineOf(node), what + " is " + std::to_string(converted.Bytes.size()) +
                                    " characters long; at most " + std::to_string(capacity) +
                                    " fit");
            ok = false;
        }
        bytes = std::move(converted.Bytes);
        return ok;
    }

    bool ReadText(const toml::node* node, std::uint32_t questionLine, QuestionRecord& record) {
        if (node == nullptr) {
            Error(questionLine, "question has no \"text\" (one or two lines of text)");
            return false;
        }
        const toml::array* lines = node->as_array();
        if (lines == nullptr) {
            Error(LineOf(*node),
                  std::string("\"text\" must be an array of one or two strings, not ") +
                      TypeName(*node));
            return false;
        }
        bool ok = true;
        if (lines->empty() || lines->size() > 2) {
            Error(LineOf(*node), "\"text\" has " + std::to_string(lines->size()) +
                                     " lines; a question has one or two");
            ok = false;
        }
        // Every line is looked at, even in a list of the wrong length, to report all errors.
        std::string bytes[2] = {std::string(1, HiddenLineMarker), std::string(1, HiddenLineMarker)};
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const toml::node& line = *lines->get(i);
            std::string what = "question line " + std::to_string(i + 1);
            std::string text;
            if (!ReadField(line, what, 60, text)) {
                ok = false;
                continue;
            }
            LineShown shown = text.empty() ? LineShown::Text : HowLineShows(text[0]);
            if (text.size() > 1 && shown != LineShown::Text) {
                const char* effect = shown == LineShown::Hidden
                                         ? "the hidden-line marker: the line "
                                           "would not be shown"
                                         : "the blank-line marker: an empty "
                                           "line would be shown instead";
                Error(LineOf(line), what + " starts with " + Quoted(std::string(1, text[0])) +
                                        ", " + effect +
                                        " (only \"\\\" or \";\" alone may start "
                                        "with a marker)");
                ok = false;
            }
            if (i < 2) {
                bytes[i] = text;
            }
        }
        if (!ok) {
            return false;
        }
        record.QuestionLine1.Assign(bytes[0]);
        record.QuestionLine2.Assign(bytes[1]);
        return ok;
    }

    bool ReadAnswers(const toml::node* node, std::uint32_t questionLine, QuestionRecord& record) {
        if (node == nullptr) {
            Error(questionLine, "question has no \"answers\" (four answers)");
            return false;
        }
        const toml::array* answers = node->as_array();
        if (answers == nullptr) {
            Error(LineOf(*node), std::string("\"answers\" must be an array of four strings, not ") +
                                     TypeName(*node));
            return false;
        }
        bool ok = true;
        if (answers->size() != 4) {
            Error(LineOf(*node), "\"answers\" has " + std::to_string(answers->size()) +
                                     " answers; a question has exactly four");
            ok = false;
        }
        ShortString<30>* fields[4] = {&record.Answer1, &record.Answer2, &record.Answer3,
                                      &record.Answer4};
        for (std::size_t i = 0; i < answers->size(); ++i) {
            std::string bytes;
            if (!ReadField(*answers->get(i), "answer " + std::to_string(i + 1), 30, bytes)) {
                ok = false;
            } else if (i < 4) {
                fields[i]->Assign(bytes);
            }
        }
        return ok;
    }

    bool ReadRight(const toml::node* node, std::uint32_t questionLine, QuestionRecord& record) {
        if (node == nullptr) {
            Error(questionLine,
                  "question has no \"right\" (the number 1 to 4 of the right answer)");
            return false;
        }
        const toml::value<std::int64_t>* right = node->as_integer();
        if (right == nullptr) {
            Error(LineOf(*node),
                  std::string("\"right\" must be an integer 1 to 4, not ") + TypeName(*node));
            return false;
        }
        std::int64_t number = right->get();
        if (number < 1 || number > 4) {
            std::string text = "\"right\" is " + std::to_string(number) +
                               "; it must be the number 1 to 4 of the right answer";
            if (number == 0) {
                text +=
                    " (0 marks a dumped record that no key could answer right: choose its "
                    "right answer)";
            }
            Error(LineOf(*node), text);
            return false;
        }
        record.CorrectAnswer = static_cast<char>('0' + number);
        return true;
    }

    std::vector<SourceMessage>& errors_;
};

void ReadQuestions(const toml::table& root, SourceResult& result) {
    QuestionReader reader(result.Errors);
    for (auto&& [key, value] : root) {
        if (key == "category") {
            reader.ReadFileText(value, key.str(), CategoryTitleCapacity, result.Category);
        } else if (key == "description") {
            reader.ReadFileText(value, key.str(), CategoryDescriptionCapacity, result.Description);
        } else if (key != "question") {
            result.Errors.push_back(
                {std::max<std::uint32_t>(key.source().begin.line, 1),
                 "unknown key " + Quoted(UnguardTomlText(key.str())) +
                     " (a file's own keys are category and description; each question is a "
                     "[[question]] table)"});
        }
    }
    const toml::node* questions = root.get("question");
    if (questions == nullptr) {
        return;
    }
    const toml::array* list = questions->as_array();
    if (list == nullptr) {
        result.Errors.push_back(
            {LineOf(*questions), "\"question\" must be written as [[question]] tables"});
        return;
    }
    for (const toml::node& entry : *list) {
        const toml::table* question = entry.as_table();
        if (question == nullptr) {
            result.Errors.push_back(
                {LineOf(entry), "\"question\" must be written as [[question]] tables"});
            continue;
        }
        QuestionRecord record{};
        if (reader.Read(*question, record)) {
            result.Records.push_back(record);
            result.RecordLines.push_back(LineOf(*question));
        }
    }
}

}  // namespace

SourceResult ParseQuestionSource(std::string_view text) {
    SourceResult result;
    TomlGuardResult guarded = GuardTomlText(text);
    try {
        if (!guarded.Ok) {
            result.Errors.push_back({guarded.Line, guarded.Error});
        } else {
            toml::table root = toml::parse(guarded.Text);
            ReadQuestions(root, result);
        }
    } catch (const toml::parse_error& error) {
        result.Errors.push_back({std::max<std::uint32_t>(error.source().begin.line, 1),
                                 UnguardTomlText(error.description())});
    }
    if (result.Errors.empty() && result.Records.empty()) {
        result.Errors.push_back({1, "no questions (each question is a [[question]] table)"});
    }
    std::stable_sort(
        result.Errors.begin(), result.Errors.end(),
        [](const SourceMessage& a, const SourceMessage& b) { return a.Line < b.Line; });
    if (!result.Errors.empty()) {
        result.Records.clear();
        result.RecordLines.clear();
        result.Category.clear();
        result.Description.clear();
    }
    return result;
}

std::string FormatSourceMessage(std::string_view sourceName, const SourceMessage& message) {
    return std::string(sourceName) + ":" + std::to_string(message.Line) + ": " + message.Text;
}
