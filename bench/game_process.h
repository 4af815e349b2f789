#pragma once
// The game running for real in an 80x25 pseudo-terminal, through the tests' PtyTerminal: every
// piece of its output is timestamped on both clocks as the emulator takes it in, so the driver
// sees the screen a player sees and when. CPU time and memory come from /proc.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_terminal.h"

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
    // A process whose wake-ups and CPU are read at the same moments as the game's countdown's
    // (the minimal speaker, run beside it), or -1.
    pid_t Beside = -1;
};

struct GameProcess {
    std::unique_ptr<PtyTerminal> Terminal;
    std::int64_t ExecMonoNs = 0;  // taken in the child right before execve
    std::vector<OutputChunk> Chunks;
    // Called after each chunk has been fed to the emulator, with the chunk's index.
    std::function<void(std::size_t)> OnChunk;
};

bool StartGame(GameProcess& game, const LaunchOptions& options, std::string& whyNot);
// Writes keys as a terminal would send them; returns the monotonic time of the write.
std::int64_t SendKeys(GameProcess& game, std::string_view bytes);
// The monotonic time at which the game's end was seen.
std::int64_t ExitMonoNs(const GameProcess& game);

// CPU time of all the process's threads, in nanoseconds, from utime + stime of /proc/<pid>/stat
// (clock ticks); CpuNanosOf gives the scheduler's own count.
std::int64_t ProcessStatCpuNs(pid_t pid);
// The same for the process's main thread alone (the game's own; the others are the audio's).
std::int64_t MainThreadCpuNs(pid_t pid);
// Peak resident set (VmHWM) in KiB, or -1.
long PeakResidentKib(pid_t pid);
