#pragma once
// A text from a file made elsewhere (a spreadsheet, a trivia database) made fit for a question
// record: line ends in one form, the typographic characters that code page 437 lacks in their
// plain forms, spaces trimmed, and a question too long for one screen line divided into two.
// Nothing is ever cut: what does not fit is a problem to report.

#include <string>
#include <string_view>
#include <vector>

// Each line of a question holds at most this many characters, an answer at most AnswerCapacity.
inline constexpr std::size_t QuestionLineCapacity = 60;
inline constexpr std::size_t AnswerCapacity = 30;

struct FittedText {
    std::vector<std::string> Lines;     // UTF-8, each within its capacity; empty on a problem
    std::vector<std::string> Problems;  // one message each, starting with the field's name
    int Replaced = 0;                   // typographic characters given their plain forms
};

// A question as one or two lines. A line end in the text is where its second line starts;
// otherwise a text over 60 characters is divided at the last space that leaves a first line of
// at most 60 and a second line that fits and does not start with a display marker. what names
// the field in the problems ("question").
FittedText FitQuestion(std::string_view utf8, std::string_view what);

// An answer as one line of at most 30 characters.
FittedText FitAnswer(std::string_view utf8, std::string_view what);
