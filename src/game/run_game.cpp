#include "game/run_game.h"

#include "common/fatal_error.h"
#include "common/game_state.h"
#include "console/console.h"
#include "questions/question_file.h"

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

    AssignQuestionFile(QuestionFileName);
    if (!OpenQuestionFile()) {
        ShowMissingDataBox();
        return 0;
    }
    LastRecordIndex = static_cast<std::int16_t>(QuestionRecordCount() - 1);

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
