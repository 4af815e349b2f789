// vorlax: the quiz game on the terminal it is started from.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/terminal/terminal_device.h"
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
        std::fprintf(stderr, "vorlax: %s\n", folder.Notice);
    }

    std::string whyNoTerminal;
    std::unique_ptr<TerminalDevice> device = OpenTerminalDevice(whyNoTerminal);
    if (!device) {
        std::fprintf(stderr, "vorlax: %s\n", whyNoTerminal.c_str());
        return 1;
    }
    ConsoleStart(*device);
    RunOutcome outcome = RunGameGuarded();
    device->Close(ConsoleScreen());
    device.reset();
    if (outcome.Report[0] != '\0') {
        std::fprintf(stderr, "%s\n", outcome.Report);
    }
    if (folder.Notice[0] != '\0') {
        std::fprintf(stderr, "vorlax: %s\n", folder.Notice);  // again, below the last screen
    }
    if (outcome.Signal != 0) {
        std::signal(outcome.Signal, SIG_DFL);
        std::raise(outcome.Signal);
    }
    return outcome.Status;
}
