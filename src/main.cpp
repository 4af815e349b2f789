// vorlax: the quiz game on the terminal it is started from.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal/terminal_run.h"
#include "game/game_folder.h"
#include "game/game_options.h"
#include "game/run_game.h"

int main(int argc, char** argv) {
    GameFolderPlaces places;
    places.XdgDataHome = std::getenv("XDG_DATA_HOME");
    places.Home = std::getenv("HOME");
    places.InstalledBank = VORLAX_INSTALLED_BANK;
    GameOptions options = ReadGameOptions(argc, argv, places);
    if (!options.Play) {
        return options.ExitStatus;
    }
    GameFolder folder;
    std::string whyNot;
    if (!EnterGameFolder(PlacesFor(options, places), folder, whyNot)) {
        std::fprintf(stderr, "vorlax: %s\n", whyNot.c_str());
        return 1;
    }
    if (!folder.Notice.empty()) {
        std::fprintf(stderr, "vorlax: %s\n", folder.Notice.c_str());  // and again after the game
    }
    TerminalSettings terminal;
    terminal.TerminalPalette = options.TerminalPalette;
    return RunOnTerminal("vorlax", RunGameGuarded, folder.Notice.c_str(), terminal);
}
