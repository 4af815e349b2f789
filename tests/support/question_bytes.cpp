#include "support/question_bytes.h"

namespace {

void AppendField(std::string& out, std::string_view text, std::size_t capacity) {
    out += static_cast<char>(text.size());
    std::string chars(text.substr(0, capacity));
    chars.resize(capacity, '\0');
    out += chars;
}

}  // namespace

std::string RecordBytes(const QuestionSource& question) {
    std::string out;
    AppendField(out, question.Line1, 60);
    AppendField(out, question.Line2, 60);
    for (const std::string& answer : question.Answers) {
        AppendField(out, answer, 30);
    }
    out += question.Right;
    return out;
}

std::string QuestionFileBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += RecordBytes(QuestionSource{});
    }
    return bytes;
}
