#pragma once
// The program's entry: console set-up, the question file, then the fixed sequence of screens.

// Runs the whole game on the console started by the caller and returns the exit status of an
// orderly end. Fatal failures leave it as RuntimeError, the break key as ProgramExit.
int RunGame();

// The red box shown when VORLAX.DAT cannot be opened.
void ShowMissingDataBox();

struct RunOutcome {
    int Status = 0;
    int Signal = 0;         // a terminating signal that ended the run, to be re-raised
    char Report[160] = {};  // "Runtime error ..." after a fatal failure, else empty
};

// RunGame, with a fatal failure or an early exit turned into an outcome for the caller to report
// once the terminal is restored.
RunOutcome RunGameGuarded();
