#include "console/program_exit.h"

#include "common/fatal_error.h"

RunOutcome RunGuarded(int (*play)()) {
    RunOutcome outcome;
    try {
        outcome.Status = play();
    } catch (const RuntimeError& error) {
        outcome.Status = error.Code;
        FormatRuntimeError(error, outcome.Report, sizeof outcome.Report);
    } catch (const ProgramExit& exit) {
        outcome.Status = exit.Status;
        outcome.Signal = exit.Signal;
    }
    return outcome;
}
