#include "support/running_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/question_bytes.h"

RunningGame::RunningGame(std::function<int()> body) {
    Folder.Write("VORLAX.DAT", QuestionFileBytes(3));
    if (body) {
        Terminal = std::make_unique<PtyTerminal>(body, InFolder(Folder.Path()));
    } else {
        Terminal = std::make_unique<PtyTerminal>(std::vector<std::string>{VORLAX_BINARY},
                                                 InFolder(Folder.Path()));
    }
    EXPECT_TRUE(Terminal->WaitForText(StartPrompt)) << Terminal->Dump();
}

GameAtQuestion::GameAtQuestion(std::function<int()> body) : RunningGame(std::move(body)) {
    Terminal->Send(" ");
    EXPECT_TRUE(Terminal->WaitForText(AnswerPrompt)) << Terminal->Dump();
}
