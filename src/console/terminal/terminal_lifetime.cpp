#include "console/terminal/terminal_lifetime.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/terminal/terminfo_text.h"

namespace {

// All of this is per process, as signals and the terminal are: a signal handler has no context
// but globals, and the undo steps run from it and from exit paths alike.
constexpr int MaxUndoSteps = 16;
UndoStep UndoSteps[MaxUndoSteps];
int UndoCount = 0;

int WakePipe[2] = {-1, -1};

volatile sig_atomic_t PendingTerminate = 0;
volatile sig_atomic_t PendingResize = 0;
volatile sig_atomic_t PendingResume = 0;
volatile sig_atomic_t PendingStop = 0;

// Every signal whose default action ends the program, but the crash signals: the running wait
// restores the terminal and the program then ends by the same signal.
constexpr int TerminatingSignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGTRAP, SIGSYS, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT,
};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A write past the file-size limit (ulimit -f) fails with EFBIG instead, which the code handles.
constexpr int IgnoredSignals[] = {SIGXFSZ};
constexpr int HandledCount =
    3 + std::size(TerminatingSignals) + std::size(CrashSignals) + std::size(IgnoredSignals);
int HandledSignals[HandledCount];
struct sigaction PreviousActions[HandledCount];
int InstalledCount = 0;

// The emergency restore's material, fixed before any crash can need it.
termios EmergencyModes;
char EmergencyBytes[512];
std::size_t EmergencyLength = 0;
int EmergencyStderrFd = -1;
void (*EmergencyReprint)(int fd) = nullptr;
volatile sig_atomic_t EmergencyArmed = 0;

int SavedStderrFd = -1;

void Wake() {
    if (WakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(WakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void OnResize(int) {
    int savedErrno = errno;
    PendingResize = 1;
    Wake();
    errno = savedErrno;
}

// Continued after a stop: whoever had the terminal meanwhile (a shell) set its own modes.
void OnContinue(int) {
    int savedErrno = errno;
    PendingResume = 1;
    Wake();
    errno = savedErrno;
}

// A stop asked for (kill -TSTP, a job-control shell): the running wait gives the terminal back
// and stops the process itself, so that the game's clock can stand still meanwhile.
void OnStop(int) {
    int savedErrno = errno;
    PendingStop = 1;
    Wake();
    errno = savedErrno;
}

void OnTerminate(int signalNumber) {
    int savedErrno = errno;
    if (PendingTerminate == 0) {
        PendingTerminate = signalNumber;
    }
    Wake();
    errno = savedErrno;
}

// Only async-signal-safe calls: write (WriteAll's, the reprint's too), tcsetattr, dup2, raise.
void OnCrash(int signalNumber) {
    if (EmergencyArmed != 0) {
        EmergencyArmed = 0;
        WriteAll(STDOUT_FILENO, std::string_view(EmergencyBytes, EmergencyLength));
        if (EmergencyReprint != nullptr) {
            EmergencyReprint(STDOUT_FILENO);
        }
        ::tcsetattr(STDIN_FILENO, TCSANOW, &EmergencyModes);
        if (EmergencyStderrFd >= 0) {
            ::dup2(EmergencyStderrFd, STDERR_FILENO);
        }
    }
    // The handler was reset to the default action on entry: this ends the program as the
    // signal would have.
    std::raise(signalNumber);
}

void Install(int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    HandledSignals[InstalledCount] = signalNumber;
    if (::sigaction(signalNumber, &action, &PreviousActions[InstalledCount]) == 0) {
        ++InstalledCount;
    }
}

void RestoreSignalHandlers() {
    while (InstalledCount > 0) {
        --InstalledCount;
        ::sigaction(HandledSignals[InstalledCount], &PreviousActions[InstalledCount], nullptr);
    }
}

void CloseWakePipe() {
    for (int& fd : WakePipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void RestoreStandardError() {
    if (SavedStderrFd >= 0) {
        ::dup2(SavedStderrFd, STDERR_FILENO);
        ::close(SavedStderrFd);
        SavedStderrFd = -1;
        EmergencyStderrFd = -1;
    }
}

}  // namespace

void PushUndo(UndoStep undo) {
    if (UndoCount < MaxUndoSteps) {
        UndoSteps[UndoCount++] = undo;
    }
}

void UndoAll() {
    while (UndoCount > 0) {
        UndoStep undo = UndoSteps[--UndoCount];
        undo();
    }
}

bool MakeWakePipe() {
    if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        WakePipe[0] = WakePipe[1] = -1;
        return false;
    }
    PushUndo(CloseWakePipe);
    return true;
}

int WakeReadFd() {
    return WakePipe[0];
}

void DrainWakePipe() {
    char bytes[64];
    while (WakePipe[0] >= 0 && ::read(WakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

void InstallSignalHandlers() {
    PendingTerminate = 0;
    PendingResize = 0;
    PendingResume = 0;
    PendingStop = 0;
    Install(SIGWINCH, OnResize, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGTSTP, OnStop, SA_RESTART);
    for (int signalNumber : TerminatingSignals) {
        Install(signalNumber, OnTerminate, 0);
    }
    for (int signalNumber : CrashSignals) {
        Install(signalNumber, OnCrash, SA_RESETHAND | SA_NODEFER);
    }
    for (int signalNumber : IgnoredSignals) {
        Install(signalNumber, SIG_IGN, 0);
    }
    PushUndo(RestoreSignalHandlers);
}

int TakeTerminatingSignal() {
    int signalNumber = PendingTerminate;
    PendingTerminate = 0;
    return signalNumber;
}

bool TakeResume() {
    bool resumed = PendingResume != 0;
    PendingResume = 0;
    return resumed;
}

bool TakeStopRequest() {
    bool stop = PendingStop != 0;
    PendingStop = 0;
    return stop;
}

void StopThisProcess() {
    struct sigaction stop {
    }, ours{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &tstp, &before);
    ::raise(SIGTSTP);  // the process stops here until it is continued
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

bool TakeResize() {
    bool resized = PendingResize != 0;
    PendingResize = 0;
    return resized;
}

void ArmEmergencyRestore(const termios& modes, std::string_view restoreBytes, int savedStderrFd,
                         void (*reprint)(int fd)) {
    EmergencyArmed = 0;
    EmergencyReprint = reprint;
    EmergencyModes = modes;
    EmergencyLength = std::min(restoreBytes.size(), sizeof EmergencyBytes);
    std::memcpy(EmergencyBytes, restoreBytes.data(), EmergencyLength);
    EmergencyStderrFd = savedStderrFd;
    EmergencyArmed = 1;
}

void DisarmEmergencyRestore() {
    EmergencyArmed = 0;
}

int HideStandardError() {
    int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd < 0) {
        return -1;
    }
    SavedStderrFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (SavedStderrFd < 0) {
        ::close(nullFd);
        return -1;
    }
    ::dup2(nullFd, STDERR_FILENO);
    ::close(nullFd);
    PushUndo(RestoreStandardError);
    return SavedStderrFd;
}
