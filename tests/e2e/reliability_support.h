#pragma once
// What the reliability tests share: the end of a game, files a save may leave behind, rankings,
// and other players on the same machine.

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/copies_for_user.h"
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

// The countdown's count shown in text (a screen, a tmux pane, a row), or on the terminal's
// screen; -1 when none is shown.
int SecondsRemaining(const std::string& text);
int SecondsRemaining(const PtyTerminal& terminal);

// Temporary files of an unfinished save (VORLAX.TOP.new-*) in folder.
std::vector<std::string> SaveLeftovers(const std::string& folder);

// A ranking of ten lines of the game's own shape, from the percentages given (best first).
std::vector<std::string> RankingLines(const std::vector<int>& percents, const std::string& name);

// A player other than the test's own user: numbers that no account on the machine uses.
struct OtherPlayer {
    uid_t Uid;
    gid_t Gid;
    std::vector<gid_t> Groups;  // supplementary groups
};
inline const OtherPlayer PlayerA = {64201, 64201, {64300}};
inline const OtherPlayer PlayerB = {64202, 64202, {64300}};
inline constexpr gid_t SharedGroup = 64300;

// A body for PtyTerminal that runs argv as who (a program that who can reach: see
// CopiesForUser); with noFileSize, under a file-size limit of 0
// with SIGXFSZ ignored, so that a write that would grow a file fails with EFBIG.
std::function<int()> RunAs(const OtherPlayer& who, std::vector<std::string> argv,
                           bool noFileSize = false);

// A body for PtyTerminal that runs argv as the test's own user under a file-size limit of limit
// bytes, as `prlimit --fsize=` sets it (the shell's `ulimit -f` counts in blocks).
std::function<int()> UnderFileSizeLimit(rlim_t limit, std::vector<std::string> argv);
