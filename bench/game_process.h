#pragma once
// The game running for real in an 80x25 pseudo-terminal: every chunk of its output is timestamped
// on both clocks and fed into a terminal emulator (libvterm), so the driver sees the screen a
// player sees. Keys go in by writing to the terminal; CPU time and memory come from /proc.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// Nanoseconds on CLOCK_MONOTONIC and CLOCK_REALTIME.
std::int64_t MonoNowNs();
std::int64_t RealNowNs();

struct OutputChunk {
    std::int64_t MonoNs = 0;
    std::int64_t RealNs = 0;
    std::size_t Bytes = 0;
};

struct LaunchOptions {
    std::string GamePath;
    std::string WorkingDirectory;
    // Empty: no audio driver named, so the speaker's open fails and the game plays silently.
    // Otherwise SDL's disk driver writes the speaker's samples to this file.
    std::string AudioFile;
    // More variables for the game ("NAME=value"): a sound server's, for instance.
    std::vector<std::string> Environment;
};

struct GameProcess {
    pid_t Pid = -1;
    int MasterFd = -1;
    int PidFd = -1;
    std::int64_t ExecMonoNs = 0;  // taken in the child right before execve
    VTerm* Term = nullptr;
    VTermScreen* Screen = nullptr;
    std::vector<OutputChunk> Chunks;
    // Called after each chunk has been fed to the emulator, with the chunk's index.
    std::function<void(std::size_t)> OnChunk;

    bool HungUp = false;  // the program side of the terminal has closed
    bool Exited = false;
    int WaitStatus = 0;
    std::int64_t ExitMonoNs = 0;
    rusage Usage{};
};

bool StartGame(GameProcess& game, const LaunchOptions& options, std::string& whyNot);
// Reads output until done() holds (checked after every chunk) or timeoutMs has passed; returns
// whether done() held. Notices the exit of the process and reaps it.
bool PumpUntil(GameProcess& game, const std::function<bool()>& done, int timeoutMs);
void PumpFor(GameProcess& game, int durationMs);
bool WaitForExit(GameProcess& game, int timeoutMs);
// Writes keys as a terminal would send them; returns the monotonic time of the write.
std::int64_t SendKeys(GameProcess& game, std::string_view bytes);
// Ends a run that went wrong: kills the process (by its own pid) and reaps it.
void StopGame(GameProcess& game);
void CloseGame(GameProcess& game);

// Screen text of a row, 1-based, as UTF-8.
std::string ScreenRow(const GameProcess& game, int row);
bool ScreenContains(const GameProcess& game, std::string_view utf8);
char32_t ScreenCharAt(const GameProcess& game, int column, int row);

// CPU time of all the process's threads, in nanoseconds: from the scheduler's own accounting
// (/proc/<pid>/task/*/schedstat), and from utime + stime of /proc/<pid>/stat (clock ticks).
std::int64_t ProcessCpuNs(pid_t pid);
std::int64_t ProcessStatCpuNs(pid_t pid);
// The same for the process's main thread alone (the game's own; the others are the audio's).
std::int64_t MainThreadCpuNs(pid_t pid);
// Peak resident set (VmHWM) in KiB, or -1.
long PeakResidentKib(pid_t pid);
