#pragma once
// The game's command line: --help, --version, --dir DIR and --colours pc|terminal. Read before the
// terminal is touched, so each works without one.

#include <string>

#include "game/game_folder.h"

inline constexpr int UsageExitStatus = 64;  // a command-line mistake, as sysexits.h has it

struct GameOptions {
    bool Play = true;  // false: the command line is done with; exit with ExitStatus
    int ExitStatus = 0;
    bool HasFolder = false;
    std::string Folder;  // --dir DIR
    // --colours terminal: the terminal's own palette, never the PC's colours.
    bool TerminalPalette = false;
};

// Parses the command line. --help (with the folder the game would play in, found from places)
// and --version print on standard output; a mistake prints the usage on standard error.
GameOptions ReadGameOptions(int argc, char** argv, const GameFolderPlaces& places);
