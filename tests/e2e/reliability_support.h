#pragma once
// What the reliability tests share: the end of a game, files a save may leave behind, rankings,
// and a process's CPU time.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/ranking_bytes.h"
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

// count copies of the default question (answer 2).
std::string QuestionFileBytes(int count);

// User plus system CPU time of a running (or not yet reaped) process in clock ticks; -1 when it
// cannot be read.
long CpuTicksOf(pid_t pid);
// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or 0 when there is no such process.
char ProcessState(pid_t pid);
