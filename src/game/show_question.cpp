#include "game/show_question.h"

#include "common/game_state.h"
#include "common/text_helpers.h"
#include "console/console.h"

void WriteQuestionLine(const ShortString<60>& line) {
    switch (HowLineShows(line)) {
        case LineShown::Hidden:
            break;
        case LineShown::Blank:
            WriteLine("");
            break;
        case LineShown::Text:
            WriteLine(line.View());
            break;
    }
}

void ShowQuestion(const QuestionRecord& record) {
    WriteText(PadRight(Join("RIGHT: ", NumberText(RightCount).View()).View(), 35, ' ').View());
    WriteLine(Join("WRONG: ", NumberText(WrongCount).View()).View());
    WriteLine("");
    WriteLine("QUESTION:");
    WriteQuestionLine(record.QuestionLine1);
    WriteQuestionLine(record.QuestionLine2);
    WriteLine("");
    for (int i = 1; i <= 4; ++i) {
        String255 text = Join("<", NumberText(static_cast<std::int16_t>(i)).View());
        text += "> ";
        text += AnswerText(record, i).View();
        if (i % 2 == 1) {
            WriteText(PadRight(text.View(), 35, ' ').View());
        } else {
            WriteLine(text.View());
        }
    }
    MoveTo(1, 10);
    WriteText("        Enter Answer: [1 2 3 4 <Q>uit to DOS]? ");
}
