#include "game_process.h"

#include "support/process_stat.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::int64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::int64_t MonoNowNs() {
    return ClockNs(CLOCK_MONOTONIC);
}
std::int64_t RealNowNs() {
    return ClockNs(CLOCK_REALTIME);
}

bool StartGame(GameProcess& game, const LaunchOptions& options, std::string& whyNot) {
    int stampPipe[2];
    if (pipe2(stampPipe, O_CLOEXEC) != 0) {
        whyNot = "pipe: " + std::string(std::strerror(errno));
        return false;
    }
    PtyOptions terminal = InFolder(options.WorkingDirectory);
    terminal.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    if (const char* home = std::getenv("HOME")) {
        terminal.Environment.push_back(std::string("HOME=") + home);
    }
    if (!options.AudioFile.empty()) {
        terminal.Environment.push_back("SDL_AUDIODRIVER=disk");
        terminal.Environment.push_back("SDL_DISKAUDIOFILE=" + options.AudioFile);
    }
    terminal.Environment.insert(terminal.Environment.end(), options.Environment.begin(),
                                options.Environment.end());
    std::string path = options.GamePath;
    try {
        game.Terminal = std::make_unique<PtyTerminal>(
            [&] {
                close(stampPipe[0]);
                std::int64_t stamp = ClockNs(CLOCK_MONOTONIC);
                ssize_t written = write(stampPipe[1], &stamp, sizeof stamp);
                (void)written;
                char* argv[] = {path.data(), nullptr};
                execv(path.c_str(), argv);
                return 127;
            },
            terminal);
    } catch (const std::exception& error) {
        close(stampPipe[0]);
        close(stampPipe[1]);
        whyNot = error.what();
        return false;
    }
    close(stampPipe[1]);
    std::int64_t stamp = 0;
    if (read(stampPipe[0], &stamp, sizeof stamp) != static_cast<ssize_t>(sizeof stamp)) {
        stamp = MonoNowNs();
    }
    close(stampPipe[0]);
    game.ExecMonoNs = stamp;
    game.Terminal->OnOutput = [&game](std::size_t length) {
        game.Chunks.push_back({MonoNowNs(), RealNowNs(), length});
        if (game.OnChunk) {
            game.OnChunk(game.Chunks.size() - 1);
        }
    };
    return true;
}

std::int64_t SendKeys(GameProcess& game, std::string_view bytes) {
    std::int64_t stamp = MonoNowNs();
    game.Terminal->Send(bytes);
    return stamp;
}

std::int64_t ExitMonoNs(const GameProcess& game) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               game.Terminal->ExitSeenAt().time_since_epoch())
        .count();
}

std::int64_t MainThreadCpuNs(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/task/" +
                                     std::to_string(pid) + "/schedstat");
    return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
}

std::int64_t ProcessStatCpuNs(pid_t pid) {
    long ticks = CpuTicksOf(pid);
    return ticks < 0 ? -1 : ticks * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

long PeakResidentKib(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = text.find("VmHWM:");
    if (at == std::string::npos) {
        return -1;
    }
    return std::atol(text.c_str() + at + 6);
}
