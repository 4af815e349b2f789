#include "tools/questions/temp_file_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// What the handler may read at any moment: the name and folder are written only while Noted is
// false, and Noted is set once they are whole.
char NotedName[PATH_MAX];
int NotedFolder = AT_FDCWD;
volatile std::sig_atomic_t Noted = 0;

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveNotedFileAndEnd(int signal) {
    int savedErrno = errno;
    if (Noted != 0) {
        ::unlinkat(NotedFolder, NotedName, 0);
    }
    // Ends the process by the same signal, as its default action would have: the shell and a
    // parent see it killed by that signal. The signal is blocked while its handler runs, so it
    // arrives on return.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

void RemoveTempFileOnSignals() {
    for (int signal : CleanedSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction cleanup {};
        cleanup.sa_handler = RemoveNotedFileAndEnd;
        sigemptyset(&cleanup.sa_mask);
        for (int other : CleanedSignals) {
            sigaddset(&cleanup.sa_mask, other);  // one cleanup at a time
        }
        ::sigaction(signal, &cleanup, nullptr);
    }
}

void NoteTempFile(int folderFd, const char* name) {
    Noted = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name == nullptr || std::strlen(name) >= sizeof NotedName) {
        return;
    }
    std::memcpy(NotedName, name, std::strlen(name) + 1);
    NotedFolder = folderFd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Noted = 1;
}
