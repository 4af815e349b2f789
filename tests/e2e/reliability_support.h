#pragma once
// What the reliability tests share: the end of a game, files a save may leave behind, rankings,
// and a process's CPU time.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/process_stat.h"
#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/ranking_bytes.h"
#include "support/running_game.h"
#include "support/temp_folder.h"
#include "support/terminal_given_back.h"

// The game's path and the helper that runs its end-of-game and save procedures on their own.
inline const char* const GameBinary = VORLAX_BINARY;
inline const char* const HelperBinary = VORLAX_RELIABILITY_HELPER;

// Quits the question on screen with Q, leaves the final ranking with a key, and checks the game
// then ends with status 0 and gives the terminal back.
void QuitAndExpectOrderlyEnd(PtyTerminal& terminal, const std::string& when);

// Temporary files of an unfinished save (VORLAX.TOP.new-*) in folder.
std::vector<std::string> SaveLeftovers(const std::string& folder);

// A ranking of ten lines of the game's own shape, from the percentages given (best first).
std::vector<std::string> RankingLines(const std::vector<int>& percents, const std::string& name);
