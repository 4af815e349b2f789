#include "support/minimal_speaker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

MinimalSpeaker::MinimalSpeaker(const std::vector<std::string>& environment) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    Pid_ = ::fork();
    if (Pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        for (const std::string& entry : environment) {
            std::size_t equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        ::execl(VORLAX_MINIMAL_SPEAKER, VORLAX_MINIMAL_SPEAKER, "--muted",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // "ready" within 5 s, or it never comes.
    std::string said;
    pollfd ready{out[0], POLLIN, 0};
    char buffer[64];
    while (Pid_ > 0 && ::poll(&ready, 1, 5000) > 0) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        said.append(buffer, static_cast<std::size_t>(n));
        if (said.find("ready\n") != std::string::npos) {
            Ready_ = true;
            break;
        }
    }
    ::close(out[0]);
}

MinimalSpeaker::~MinimalSpeaker() {
    if (Pid_ > 0) {
        ::kill(Pid_, SIGTERM);
        ::waitpid(Pid_, nullptr, 0);
    }
}
