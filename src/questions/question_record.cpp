#include "questions/question_record.h"

#include "console/console.h"

QuestionRecord CurrentQuestion{};

const ShortString<30>& AnswerText(const QuestionRecord& record, int number) {
    switch (number) {
        case 1:
            return record.Answer1;
        case 2:
            return record.Answer2;
        case 3:
            return record.Answer3;
        default:
            return record.Answer4;
    }
}

void WriteQuestionLine(const ShortString<60>& line) {
    switch (line.Chars[0]) {
        case HiddenLineMarker:
            break;
        case BlankLineMarker:
            WriteLine("");
            break;
        default:
            WriteLine(line.View());
            break;
    }
}
