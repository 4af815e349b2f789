// vorlax: the quiz game on the terminal it is started from.

#include <cstdio>
#include <cstdlib>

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
    places.NamedFolder = options.HasFolder ? options.Folder.c_str() : nullptr;
    GameFolder folder;
    char whyNot[2048];
    if (!EnterGameFolder(places, folder, whyNot, sizeof whyNot)) {
        std::fprintf(stderr, "vorlax: %s\n", whyNot);
        return 1;
    }
    if (folder.Notice[0] != '\0') {
        std::fprintf(stderr, "vorlax: %s\n", folder.Notice);  // and again after the game
    }
    TerminalSettings terminal;
    terminal.TerminalPalette = options.TerminalPalette;
    return RunOnTerminal("vorlax", RunGameGuarded, folder.Notice, terminal);
}
