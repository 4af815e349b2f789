// vorlax: the quiz game on the terminal it is started from.

#include <csignal>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal/terminal_device.h"
#include "game/run_game.h"

int main() {
    std::string whyNot;
    std::unique_ptr<TerminalDevice> device = OpenTerminalDevice(whyNot);
    if (!device) {
        std::fprintf(stderr, "vorlax: %s\n", whyNot.c_str());
        return 1;
    }
    ConsoleStart(*device);
    RunOutcome outcome = RunGameGuarded();
    device->Close(ConsoleScreen());
    device.reset();
    if (outcome.Report[0] != '\0') {
        std::fprintf(stderr, "%s\n", outcome.Report);
    }
    if (outcome.Signal != 0) {
        std::signal(outcome.Signal, SIG_DFL);
        std::raise(outcome.Signal);
    }
    return outcome.Status;
}
