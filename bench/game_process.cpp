#include "game_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::int64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Answers the terminal queries a program may send, as a real terminal would.
void ForwardTerminalReply(const char* bytes, std::size_t length, void* user) {
    GameProcess& game = *static_cast<GameProcess*>(user);
    if (game.MasterFd >= 0) {
        ssize_t written = write(game.MasterFd, bytes, length);
        (void)written;
    }
}

void Reap(GameProcess& game) {
    if (game.Exited || game.Pid < 0) {
        return;
    }
    int status = 0;
    rusage usage{};
    if (wait4(game.Pid, &status, WNOHANG, &usage) == game.Pid) {
        game.ExitMonoNs = MonoNowNs();
        game.Exited = true;
        game.WaitStatus = status;
        game.Usage = usage;
    }
}

// Reads what the master has; false when there was nothing. A terminal whose program side has
// closed reads as an error: it is marked hung up, so that polling it does not spin.
bool ReadChunk(GameProcess& game) {
    char buffer[65536];
    ssize_t got = read(game.MasterFd, buffer, sizeof buffer);
    if (got <= 0) {
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            game.HungUp = true;
        }
        return false;
    }
    OutputChunk chunk;
    chunk.MonoNs = MonoNowNs();
    chunk.RealNs = RealNowNs();
    chunk.Bytes = static_cast<std::size_t>(got);
    game.Chunks.push_back(chunk);
    vterm_input_write(game.Term, buffer, static_cast<std::size_t>(got));
    if (game.OnChunk) {
        game.OnChunk(game.Chunks.size() - 1);
    }
    return true;
}

// One poll of the terminal and the process, at most waitMs long.
void PumpOnce(GameProcess& game, int waitMs) {
    if (game.HungUp) {
        if (!game.Exited && game.PidFd >= 0) {
            pollfd exitFd{game.PidFd, POLLIN, 0};
            poll(&exitFd, 1, waitMs);
        } else if (!game.Exited) {
            usleep(1000);
        }
        Reap(game);
        return;
    }
    pollfd fds[2] = {{game.MasterFd, POLLIN, 0}, {game.PidFd, POLLIN, 0}};
    int count = game.Exited || game.PidFd < 0 ? 1 : 2;
    if (poll(fds, static_cast<nfds_t>(count), waitMs) <= 0) {
        return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ReadChunk(game);
    }
    Reap(game);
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
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;

    std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                            "PATH=/usr/bin:/bin"};
    if (const char* home = std::getenv("HOME")) {
        environment.push_back(std::string("HOME=") + home);
    }
    if (!options.AudioFile.empty()) {
        environment.push_back("SDL_AUDIODRIVER=disk");
        environment.push_back("SDL_DISKAUDIOFILE=" + options.AudioFile);
    }
    environment.insert(environment.end(), options.Environment.begin(), options.Environment.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string path = options.GamePath;
    char* argv[] = {path.data(), nullptr};

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        whyNot = "forkpty: " + std::string(std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        close(stampPipe[0]);
        if (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0) {
            _exit(126);
        }
        std::int64_t stamp = ClockNs(CLOCK_MONOTONIC);
        ssize_t written = write(stampPipe[1], &stamp, sizeof stamp);
        (void)written;
        execve(path.c_str(), argv, envp.data());
        _exit(127);
    }
    close(stampPipe[1]);
    std::int64_t stamp = 0;
    if (read(stampPipe[0], &stamp, sizeof stamp) != static_cast<ssize_t>(sizeof stamp)) {
        stamp = MonoNowNs();
    }
    close(stampPipe[0]);

    game.Pid = pid;
    game.MasterFd = master;
    game.ExecMonoNs = stamp;
    game.PidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    game.Term = vterm_new(25, 80);
    vterm_set_utf8(game.Term, 1);
    vterm_output_set_callback(game.Term, ForwardTerminalReply, &game);
    game.Screen = vterm_obtain_screen(game.Term);
    vterm_screen_reset(game.Screen, 1);
    return true;
}

bool PumpUntil(GameProcess& game, const std::function<bool()>& done, int timeoutMs) {
    std::int64_t deadline = MonoNowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
    while (!done()) {
        std::int64_t left = deadline - MonoNowNs();
        if (left <= 0) {
            return false;
        }
        if (game.Exited && (game.HungUp || !ReadChunk(game))) {
            return done();  // the program has ended and all its output is read
        }
        PumpOnce(game, static_cast<int>(left / 1'000'000) + 1);
    }
    return true;
}

void PumpFor(GameProcess& game, int durationMs) {
    PumpUntil(
        game, [] { return false; }, durationMs);
}

bool WaitForExit(GameProcess& game, int timeoutMs) {
    return PumpUntil(
        game, [&] { return game.Exited; }, timeoutMs);
}

std::int64_t SendKeys(GameProcess& game, std::string_view bytes) {
    std::int64_t stamp = MonoNowNs();
    ssize_t written = write(game.MasterFd, bytes.data(), bytes.size());
    (void)written;
    return stamp;
}

void StopGame(GameProcess& game) {
    if (game.Pid > 0 && !game.Exited) {
        kill(game.Pid, SIGKILL);
        int status = 0;
        waitpid(game.Pid, &status, 0);
        game.Exited = true;
        game.WaitStatus = status;
    }
}

void CloseGame(GameProcess& game) {
    StopGame(game);
    if (game.Term != nullptr) {
        vterm_free(game.Term);
        game.Term = nullptr;
    }
    if (game.MasterFd >= 0) {
        close(game.MasterFd);
        game.MasterFd = -1;
    }
    if (game.PidFd >= 0) {
        close(game.PidFd);
        game.PidFd = -1;
    }
}

std::string ScreenRow(const GameProcess& game, int row) {
    char text[1024];
    VTermRect rect{row - 1, row, 0, 80};
    std::size_t length = vterm_screen_get_text(game.Screen, text, sizeof text, rect);
    return std::string(text, length);
}

bool ScreenContains(const GameProcess& game, std::string_view utf8) {
    for (int row = 1; row <= 25; ++row) {
        if (ScreenRow(game, row).find(utf8) != std::string::npos) {
            return true;
        }
    }
    return false;
}

char32_t ScreenCharAt(const GameProcess& game, int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(game.Screen, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::int64_t ProcessCpuNs(pid_t pid) {
    std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::int64_t total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string text = ReadWholeFile(taskDir + "/" + entry->d_name + "/schedstat");
        total += std::strtoll(text.c_str(), nullptr, 10);
    }
    closedir(dir);
    return total;
}

std::int64_t MainThreadCpuNs(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/task/" +
                                     std::to_string(pid) + "/schedstat");
    return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
}

std::int64_t ProcessStatCpuNs(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::atoll(field.c_str());
        } else if (index == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return (utime + stime) * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

long PeakResidentKib(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = text.find("VmHWM:");
    if (at == std::string::npos) {
        return -1;
    }
    return std::atol(text.c_str() + at + 6);
}
