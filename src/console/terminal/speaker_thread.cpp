#include "console/terminal/speaker_thread.h"

#include <pthread.h>
#include <signal.h>

std::thread StartSpeakerThread(std::function<void()> body) {
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}
