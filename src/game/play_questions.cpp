#include "game/play_questions.h"

#include "common/game_state.h"
#include "console/console.h"
#include "game/ask_answer.h"
#include "game/game_keys.h"
#include "game/game_window.h"
#include "game/show_question.h"
#include "presentation/sound_effects.h"
#include "questions/question_file.h"
#include "topten/show_top_ten.h"

// Global as the counters are: RunGame sets it from the file, the question loop reads it.
bool DrawFromAllRecordNumbers = false;

namespace {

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

bool ShowStartScreen() {
    SetGameWindow();
    ShowTopTen(false, true);
    if (LastKey == QuitKey) {
        return false;
    }
    ClearWindow();
    return true;
}

void PlayQuestions() {
    if (!ShowStartScreen()) {
        return;
    }
    while (!QuitRequested) {
        AskOneQuestion();
    }
}
