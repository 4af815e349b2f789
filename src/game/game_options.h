#pragma once
// The game's command line: --help, --version, --dir DIR, --colours pc|terminal,
// --category NAME and --categories. Read before the terminal is touched, so each works
// without one.

#include <string>
#include <vector>

#include "game/category_choice.h"
#include "game/game_folder.h"

inline constexpr int UsageExitStatus = 64;  // a command-line mistake, as sysexits.h has it

struct GameOptions {
    bool Play = true;  // false: the command line is done with; exit with ExitStatus
    int ExitStatus = 0;
    bool HasFolder = false;
    std::string Folder;  // --dir DIR
    // --colours terminal: the terminal's own palette, never the PC's colours.
    bool TerminalPalette = false;
    std::vector<std::string> CategoriesTyped;  // each --category value, as typed
    CategoryChoice Category;  // what they chose, from the installed bank's categories
};

// Parses the command line. --help (with the folder the game would play in, found from places),
// --version and --categories print on standard output; a mistake prints the usage on standard
// error, an unknown or ambiguous category the names there are.
GameOptions ReadGameOptions(int argc, char** argv, const GameFolderPlaces& places);

// Where the options say the game plays: places with --dir and the category chosen. NamedFolder
// points into options, which must outlive the result.
GameFolderPlaces PlacesFor(const GameOptions& options, const GameFolderPlaces& places);
