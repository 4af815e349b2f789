#pragma once
// What the terminal device sets up and must give back: a stack of undo steps run in reverse at
// close, signal handlers that only record and wake the running wait, and one emergency restore
// for crash signals that is safe inside a signal handler.

#include <termios.h>

#include <string_view>

// Set-up steps push their undo; UndoAll runs them newest first, each once.
using UndoStep = void (*)();
void PushUndo(UndoStep undo);
void UndoAll();

// A pipe whose read end becomes readable when a signal arrives; -1 until it is made.
bool MakeWakePipe();
int WakeReadFd();
// Empties the wake pipe after the wait woke.
void DrainWakePipe();

// Handlers for the window-size change, the stop asked for (SIGTSTP) and the continue after a
// stop, every terminating signal
// (SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGUSR1, SIGALRM, SIGPIPE and the rest whose default ends the
// program) and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT); SIGXFSZ is ignored.
// Pushes its undo.
void InstallSignalHandlers();

// The terminating signal that arrived, or 0; taken once.
int TakeTerminatingSignal();
// Whether the window size changed since the last call.
bool TakeResize();
// Whether the program was continued after a stop since the last call.
bool TakeResume();
// Whether a stop was asked for (SIGTSTP) since the last call.
bool TakeStopRequest();
// Stops the process as SIGTSTP would have; returns once it is continued.
void StopThisProcess();

// What the emergency restore does: the terminal modes to set back and the bytes that end the
// full-screen state (precomputed from the terminal description), and where standard error is.
// After those bytes, reprint (when given) writes the last screen to the descriptor it is given.
void ArmEmergencyRestore(const termios& modes, std::string_view restoreBytes, int savedStderrFd,
                         void (*reprint)(int fd) = nullptr);
// The crash handler stands down once the terminal has been restored in order.
void DisarmEmergencyRestore();

// Points standard error at /dev/null while the screen is up; the undo gives it back. Returns the
// duplicate of the original standard error (for the emergency restore), or -1.
int HideStandardError();
