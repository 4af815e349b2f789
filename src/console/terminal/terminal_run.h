#pragma once
// A program's run on the terminal it is started from, from taking the terminal over to the end of
// the process: the game's entry and the test helpers' go the same way.

#include "console/program_exit.h"
#include "console/terminal/terminal_device.h"

// Opens the terminal (as settings ask) and starts the console on it, runs run, gives the terminal
// back with the last screen left on it, then reports as the game always has: a runtime error's line
// on standard error, a terminating signal re-raised. Returns the exit status for main; 1 with
// "programName: reason" on standard error when there is no usable terminal. A closing note, when
// given, goes to standard error as "programName: note" once the terminal is given back, so it
// stays readable below the last screen; so does the speaker's (SpeakerNote), when it has one.
int RunOnTerminal(const char* programName, RunOutcome (*run)(), const char* closingNote = nullptr,
                  const TerminalSettings& settings = {});
