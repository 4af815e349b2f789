#pragma once
// The program's entry: console set-up, the question file, then the fixed sequence of screens.

#include "console/program_exit.h"

// Runs the whole game on the console started by the caller and returns the exit status of an
// orderly end. Fatal failures leave it as RuntimeError, the break key as ProgramExit.
int RunGame();

// The start of every run: the screen cleared light grey on black, the counters and flags reset,
// the random numbers seeded, the break key off and the ranking bound to VORLAX.TOP (by the name
// that the game folder found for it: GameFiles).
void StartRun();
// The end of every run once the questions are over: with enough answers the result may enter
// the ranking, otherwise the ranking is shown, unless Q ended the game; then the closing screen.
void EndRun();

// The red box shown when VORLAX.DAT cannot be opened.
void ShowMissingDataBox();

// RunGame, with a fatal failure or an early exit turned into an outcome for the caller to report
// once the terminal is restored.
RunOutcome RunGameGuarded();
