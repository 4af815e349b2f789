#include "questions/question_record.h"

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

LineShown HowLineShows(char firstCharacter) {
    switch (firstCharacter) {
        case HiddenLineMarker:
            return LineShown::Hidden;
        case BlankLineMarker:
            return LineShown::Blank;
        default:
            return LineShown::Text;
    }
}

LineShown HowLineShows(const ShortString<60>& line) {
    return HowLineShows(line.Chars[0]);
}
