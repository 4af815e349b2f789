#pragma once
// The real game in an 80x25 pseudo-terminal, started in a fresh folder that holds a question
// file, and the texts of its screens that the end-to-end tests wait for.

#include <functional>
#include <memory>
#include <string_view>

#include "support/pty_terminal.h"
#include "support/temp_folder.h"

inline constexpr std::string_view StartPrompt = "Press any key to start game or <Q>uit";
inline constexpr std::string_view AnswerPrompt = "Enter Answer: [1 2 3 4 <Q>uit to DOS]?";
inline constexpr std::string_view NamePrompt = "Please enter you first & last name:";
inline constexpr std::string_view ContinuePrompt = "Press your favorite key to continue";
inline constexpr std::string_view TooSmallNotice = "Please enlarge the terminal to at least 80x25";

// The game binary (or body, run in a forked copy of the test) waiting at its start screen, three
// copies of the default question in its VORLAX.DAT.
struct RunningGame {
    TempFolder Folder;
    std::unique_ptr<PtyTerminal> Terminal;

    explicit RunningGame(std::function<int()> body = nullptr);
};

// The same, gone on to its first question.
struct GameAtQuestion : RunningGame {
    explicit GameAtQuestion(std::function<int()> body = nullptr);
};
