#pragma once
// Questions from trivia JSON as the open trivia databases send it:
//   {"response_code": 0, "results": [{"type": "multiple", "difficulty": "easy",
//     "category": "Science", "question": "...", "correct_answer": "...",
//     "incorrect_answers": ["...", "...", "..."]}]}
// or a bare array of such questions. Texts have their HTML character references decoded. A
// question without exactly four answers (a true/false one) is left out with a warning; the
// category and difficulty become a comment above the question. Messages name a question by its
// index, as "results[3]".

#include <string_view>

#include "tools/questions/question_import.h"

void ReadTriviaJson(std::string_view bytes, ImportCollector& collector);
