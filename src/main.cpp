// vorlax: the quiz game on the terminal it is started from.

#include "console/terminal/terminal_run.h"
#include "game/run_game.h"

int main() {
    return RunOnTerminal("vorlax", RunGameGuarded);
}
