#pragma once
// How a question appears in the game window. The question loop shows every question with this,
// and the tests and fuzz targets check it.

#include "common/short_string.h"
#include "questions/question_record.h"

// Writes a question line by its marker: nothing for "\", an empty line for ";", else the text and
// a line end.
void WriteQuestionLine(const ShortString<60>& line);

// The screen of one question from the cursor on (the window cleared, the cursor at its top left):
// the score line of RightCount and WrongCount, "QUESTION:", the shown question lines, the four
// answers in two columns, and the answer prompt on window row 10 with the cursor after it.
void ShowQuestion(const QuestionRecord& record);
