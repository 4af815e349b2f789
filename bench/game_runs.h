#pragma once
// Scripted games, played as a player would on the real terminal, and what each one measured.

#include <cstdint>
#include <string>
#include <vector>

#include "game_process.h"

struct RunFigures {
    bool Ok = false;
    std::string Failure;  // what the script waited for in vain

    std::vector<double> StartMs;                // exec to the title banner on the terminal
    std::vector<double> EndMs;                  // the last key to the process's exit
    std::vector<double> TickLatenessMs;         // change of the wall-clock second to the tick shown
    std::vector<double> KeyEchoMs;              // answer key written to its echo shown
    std::vector<double> TickBytes;              // terminal bytes of one countdown tick
    std::vector<double> ScreenBytes;            // terminal bytes from a verdict to the next prompt
    std::vector<double> CountdownCpuMs;         // CPU of an unanswered countdown, scheduler's count
    std::vector<double> CountdownStatCpuMs;     // the same from utime + stime
    std::vector<double> CountdownMainCpuMs;     // the same, the main thread alone
    std::vector<double> CountdownWakeUps;       // its voluntary context switches, all threads
    std::vector<double> BesideWakeUps;          // the same of the process beside it, same moments
    std::vector<double> BesideCpuMs;            // and its CPU
    std::vector<std::int64_t> AnswerKeyMonoNs;  // when each answer key (1 to 4) was written
    long PeakResidentKib = -1;
    int ExitStatus = -1;
};

// Start, Q on the start screen, closing screen, exit.
RunFigures RunQuitAtStart(const LaunchOptions& options);

// Start, then questions answered right, one wrong, one left to time out, then Q, the final top
// ten and a key. The question file must have "1" as every question's right answer.
RunFigures RunWholeGame(const LaunchOptions& options, int rightAnswers);
