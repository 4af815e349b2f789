#pragma once
// What /proc/<pid>/stat tells about a running (or not yet reaped) process.

#include <sys/types.h>

// User plus system CPU time in clock ticks; -1 when it cannot be read.
long CpuTicksOf(pid_t pid);
// The state letter ('R', 'S', 'Z', ...), or 0 when there is no such process.
char ProcessState(pid_t pid);
