#pragma once
// Builds raw 247-byte question records for tests.

#include <string>
#include <string_view>

struct QuestionSource {
    std::string Line1 = "What is two plus two?";
    std::string Line2 = "\\";
    std::string Answers[4] = {"Three", "Four", "Five", "Twenty-two"};
    char Right = '2';
};

// One record's bytes: each field's length byte, its text, zeros behind it.
std::string RecordBytes(const QuestionSource& question);

// count copies of the default question (answer 2).
std::string QuestionFileBytes(int count);
