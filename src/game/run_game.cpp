#include "game/run_game.h"

#include <algorithm>

#include "common/fatal_error.h"
#include "common/game_state.h"
#include "console/console.h"
#include "game/game_keys.h"
#include "game/play_questions.h"
#include "presentation/screens.h"
#include "questions/question_file.h"
#include "topten/finish_game.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_file.h"

int RunGame() {
    SetForeground(7);
    SetBackground(0);
    ClearWindow();
    RightCount = 0;
    WrongCount = 0;
    SeedFromClock();
    SetBreakCheck(false);
    QuitRequested = false;
    LastKey = '\0';

    AssignTopTenFile(TopTenFileName);
    AssignQuestionFile(QuestionFileName);
    if (!OpenQuestionFile()) {
        ShowMissingDataBox();
        return 0;
    }
    std::int64_t records = QuestionRecordCount();
    LastRecordIndex = static_cast<std::int16_t>(std::min(records, MaxDrawnRecords) - 1);
    DrawFromAllRecordNumbers = records >= MaxDrawnRecords;

    ShowTitleBanner();
    PlayQuestions();
    if (RightCount + WrongCount >= RankingAnswerMinimum && LastKey != QuitKey) {
        FinishGame();
    } else if (LastKey != QuitKey) {
        ShowTopTen(false, false);
    }
    ShowClosingScreen();
    CloseQuestionFile();  // a failure here changes nothing for the player
    return 0;
}

RunOutcome RunGameGuarded() {
    RunOutcome outcome;
    try {
        outcome.Status = RunGame();
    } catch (const RuntimeError& error) {
        outcome.Status = error.Code;
        FormatRuntimeError(error, outcome.Report, sizeof outcome.Report);
    } catch (const ProgramExit& exit) {
        outcome.Status = exit.Status;
        outcome.Signal = exit.Signal;
    }
    CloseQuestionFile();
    return outcome;
}
