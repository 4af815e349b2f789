#include "game/play_questions.h"

#include "common/game_state.h"
#include "console/console.h"
#include "game/ask_answer.h"
#include "game/show_question.h"
#include "presentation/sound_effects.h"
#include "questions/question_file.h"
#include "topten/show_top_ten.h"

bool DrawFromAllRecordNumbers = false;

namespace {

constexpr char QuitKey = 'Q';
constexpr char TimeUpKey = '0';

std::int64_t DrawRecordNumber() {
    if (DrawFromAllRecordNumbers) {
        return static_cast<std::int64_t>(RandomBelow(256)) * 256 + RandomBelow(256);
    }
    return RandomBelow(static_cast<std::uint16_t>(LastRecordIndex + 1));
}

void DrawQuestion() {
    if (SeekQuestion(DrawRecordNumber())) {
        ReadQuestion(CurrentQuestion);
    }
}

void JudgeAnswer() {
    if (LastKey == CurrentQuestion.CorrectAnswer) {
        ++RightCount;
        WriteText("                  You are right!");
        ClearToLineEnd();
        RightAnswerTune();
        WriteLine("");
    } else if (!QuitRequested && LastKey != TimeUpKey) {
        WriteText("                Sorry, you are wrong!");
        ClearToLineEnd();
        ++WrongCount;
        WrongAnswerSweep();
        WriteLine("");
    } else if (!QuitRequested && LastKey == TimeUpKey) {
        // An accepted key was echoed with a line end and a time-up was not: this puts the
        // verdict on the same row.
        WriteLine("");
        WriteText("                Sorry, no more time!");
        ClearToLineEnd();
        ++WrongCount;
        TimeUpSweep();
        WriteLine("");
    }
}

void AskOneQuestion() {
    DrawQuestion();
    ShowQuestion(CurrentQuestion);
    AskAnswer(LastKey, "1234Q");
    if (LastKey == QuitKey) {
        QuitRequested = true;
        LastKey = '\0';
    }
    WriteLine("");
    JudgeAnswer();
    ClearWindow();
    if (KeyWaiting()) {
        LastKey = static_cast<char>(ReadKeystroke());  // swallows a key pressed during the verdict
    }
}

}  // namespace

void PlayQuestions() {
    SetWindow(6, 12, 74, 25);
    ShowTopTen(false, true);
    if (LastKey == QuitKey) {
        return;
    }
    ClearWindow();
    while (!QuitRequested) {
        AskOneQuestion();
    }
}
