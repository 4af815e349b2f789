#pragma once
// How a run of the program ends: in order, with a fatal failure, or at once by the break key or a
// terminating signal. The devices throw ProgramExit; the entry turns all of it into an outcome to
// report once the terminal is restored.

// Thrown to end the program at once with an exit status (the break key, a terminating signal).
struct ProgramExit {
    int Status;
    int Signal = 0;  // the terminating signal to re-raise once the terminal is restored, if any
};

struct RunOutcome {
    int Status = 0;
    int Signal = 0;         // a terminating signal that ended the run, to be re-raised
    char Report[160] = {};  // "Runtime error ..." after a fatal failure, else empty
};

// Runs play and returns its exit status as an outcome; a fatal failure or an early exit ends it
// as the outcome says.
RunOutcome RunGuarded(int (*play)());
