#include "game/run_game.h"

#include <algorithm>

#include "common/game_state.h"
#include "console/console.h"
#include "game/game_folder.h"
#include "game/game_keys.h"
#include "game/play_questions.h"
#include "presentation/screens.h"
#include "questions/question_file.h"
#include "topten/finish_game.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_file.h"

void StartRun() {
    SetForeground(7);
    SetBackground(0);
    ClearWindow();
    ResetGameState();
    SeedFromClock();
    SetBreakCheck(false);
    AssignTopTenFile(GameFiles.Ranking);
}

void EndRun() {
    if (RightCount + WrongCount >= RankingAnswerMinimum && LastKey != QuitKey) {
        FinishGame();
    } else if (LastKey != QuitKey) {
        ShowTopTen(false, false);
    }
    ShowClosingScreen();
}

int RunGame() {
    StartRun();
    AssignQuestionFile(GameFiles.Questions);
    if (!OpenQuestionFile()) {
        ShowMissingDataBox();
        return 0;
    }
    std::int64_t records = QuestionRecordCount();
    LastRecordIndex = static_cast<std::int16_t>(std::min(records, MaxDrawnRecords) - 1);
    DrawFromAllRecordNumbers = records >= MaxDrawnRecords;

    ShowTitleBanner();
    PlayQuestions();
    EndRun();
    CloseQuestionFile();  // a failure here changes nothing for the player
    return 0;
}

RunOutcome RunGameGuarded() {
    RunOutcome outcome = RunGuarded(RunGame);
    CloseQuestionFile();
    return outcome;
}
