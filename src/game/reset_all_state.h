#pragma once
// Every global a run or a test can see, back to its starting value in one call.

#include "console/device.h"

// The counters and flags, the ranking in memory, the ranking file's name, the names the game
// folder gave the two files, the file layer's system calls, the question file (closed) and the
// question being asked, the draw over all record numbers; then the console starts on device,
// which resets its own state and ReadLine's buffer. The terminal device keeps its state with the
// device: opening one sets it up and closing gives it back.
void ResetAllState(ConsoleDevice& device);
