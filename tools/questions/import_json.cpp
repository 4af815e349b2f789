#include "tools/questions/import_json.h"

#include <nlohmann/json.hpp>

#include <string>

#include "tools/questions/html_entities.h"

namespace {

using Json = nlohmann::json;

constexpr std::string_view SaveAsUtf8Json = "save it again as UTF-8, the encoding of JSON";

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

const char* TypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        default:
            return "a number";
    }
}

class EntryReader {
  public:
    EntryReader(const Json& entry, const ImportPlace& place, ImportCollector& collector)
        : entry_(entry), place_(place), collector_(collector) {}

    void Read() {
        if (!entry_.is_object()) {
            collector_.Error(place_, std::string("is ") + TypeName(entry_) +
                                         ", not a question (an object with question, "
                                         "correct_answer and incorrect_answers)");
            return;
        }
        std::string question;
        std::string correct;
        std::string category;
        std::string difficulty;
        std::string type;
        std::vector<std::string> incorrect;
        bool ok = Text("question", true, question);
        ok = Text("correct_answer", true, correct) && ok;
        ok = Texts("incorrect_answers", incorrect) && ok;
        ok = Text("category", false, category) && ok;
        ok = Text("difficulty", false, difficulty) && ok;
        ok = Text("type", false, type) && ok;
        if (!ok) {
            return;
        }
        std::size_t answers = incorrect.size() + 1;
        if (answers != 4) {
            collector_.Warning(
                place_, "left out: " + Quoted(question) + " has " + std::to_string(answers) +
                            (answers == 1 ? " answer" : " answers") +
                            (type == "boolean" ? " (true or false)" : "") + "; the game asks four");
            return;
        }
        FoundQuestion found;
        found.Question = std::move(question);
        found.Answers = {std::move(correct), incorrect[0], incorrect[1], incorrect[2]};
        found.AnswerNames = {"correct_answer", "incorrect_answers[0]", "incorrect_answers[1]",
                             "incorrect_answers[2]"};
        if (!category.empty()) {
            found.Comment = "category: " + category;
        }
        if (!difficulty.empty()) {
            found.Comment += (found.Comment.empty() ? "" : "; ") + ("difficulty: " + difficulty);
        }
        collector_.Take(place_, found);
    }

  private:
    // A string member with its character references decoded; false, with an error, when it is
    // missing (and required) or not a string.
    bool Text(const char* key, bool required, std::string& text) {
        auto member = entry_.find(key);
        if (member == entry_.end()) {
            if (required) {
                collector_.Error(place_, std::string("has no \"") + key + "\"");
            }
            return !required;
        }
        if (!member->is_string()) {
            collector_.Error(
                place_, std::string("\"") + key + "\" is " + TypeName(*member) + ", not a string");
            return false;
        }
        text = DecodeHtmlEntities(member->get_ref<const std::string&>());
        return true;
    }

    bool Texts(const char* key, std::vector<std::string>& texts) {
        auto member = entry_.find(key);
        if (member == entry_.end()) {
            collector_.Error(place_, std::string("has no \"") + key + "\"");
            return false;
        }
        if (!member->is_array()) {
            collector_.Error(place_, std::string("\"") + key + "\" is " + TypeName(*member) +
                                         ", not an array of strings");
            return false;
        }
        bool ok = true;
        for (std::size_t i = 0; i < member->size(); ++i) {
            const Json& item = (*member)[i];
            if (!item.is_string()) {
                collector_.Error(place_, std::string(key) + "[" + std::to_string(i) + "] is " +
                                             TypeName(item) + ", not a string");
                ok = false;
            } else {
                texts.push_back(DecodeHtmlEntities(item.get_ref<const std::string&>()));
            }
        }
        return ok;
    }

    const Json& entry_;
    const ImportPlace& place_;
    ImportCollector& collector_;
};

// What the database's response code says when it sent no questions.
void ReportResponseCode(const Json& code, ImportCollector& collector) {
    collector.FileError(0, "response_code is " + code.dump() +
                               ": the trivia database sent no questions (1: not enough for the "
                               "query, 2: a bad query, 3 or 4: a session token to renew, 5: too "
                               "many requests)");
}

// The description of a parse error without nlohmann's name and position, which the message
// gives in its own form.
std::string ErrorText(const char* what) {
    std::string text(what);
    if (text.rfind("[json.exception.", 0) == 0 && text.find("] ") != std::string::npos) {
        text.erase(0, text.find("] ") + 2);
    }
    if (text.rfind("parse error", 0) == 0 && text.find(": ") != std::string::npos) {
        text.erase(0, text.find(": ") + 2);
    }
    return text;
}

}  // namespace

void ReadTriviaJson(std::string_view bytes, ImportCollector& collector) {
    if (ReportNotUtf8(bytes, SaveAsUtf8Json, collector)) {
        return;
    }
    Json root;
    try {
        root = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& error) {
        std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        collector.FileError(LineOfOffset(bytes, offset),
                            "not valid JSON: " + ErrorText(error.what()));
        return;
    } catch (const Json::exception& error) {  // a number too large, for one
        collector.FileError(0, "not valid JSON: " + ErrorText(error.what()));
        return;
    }
    const Json* results = &root;
    std::string label = "";
    if (root.is_object()) {
        auto code = root.find("response_code");
        if (code != root.end() && code->is_number() && *code != 0) {
            ReportResponseCode(*code, collector);
            return;
        }
        auto found = root.find("results");
        if (found == root.end() || !found->is_array()) {
            collector.FileError(0, "has no \"results\" array of questions");
            return;
        }
        results = &*found;
        label = "results";
    } else if (!root.is_array()) {
        collector.FileError(0, "is neither an object with \"results\" nor an array of questions");
        return;
    }
    for (std::size_t i = 0; i < results->size(); ++i) {
        ImportPlace place{0, label + "[" + std::to_string(i) + "]"};
        EntryReader((*results)[i], place, collector).Read();
    }
}
