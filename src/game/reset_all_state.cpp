#include "game/reset_all_state.h"

#include "common/file_calls.h"
#include "common/game_state.h"
#include "console/console.h"
#include "game/game_folder.h"
#include "game/play_questions.h"
#include "questions/question_file.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

void ResetAllState(ConsoleDevice& device) {
    ResetGameState();
    ResetTopTenTable();
    FileSystem = RealFileSystem;
    GameFiles = GameFileNames{};
    AssignTopTenFile(TopTenFileName);
    CloseQuestionFile();
    AssignQuestionFile(QuestionFileName);
    CurrentQuestion = QuestionRecord{};
    DrawFromAllRecordNumbers = false;
    ConsoleStart(device);
}
