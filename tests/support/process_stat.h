#pragma once
// What /proc/<pid>/stat and /proc/<pid>/status tell about a running (or not yet reaped) process.

#include <sys/types.h>

#include <string_view>

// User plus system CPU time in clock ticks; -1 when it cannot be read.
long CpuTicksOf(pid_t pid);
// The state letter ('R', 'S', 'Z', ...), or 0 when there is no such process.
char ProcessState(pid_t pid);
// A size in kB from /proc/<pid>/status, field naming it without the colon ("VmRSS" for the
// resident size, "VmHWM" for its peak); -1 when there is no such process or field (a process
// that has ended but is not yet reaped has none).
long StatusKilobytes(pid_t pid, std::string_view field);
// Voluntary context switches of all the process's threads: each is a time one of them went to
// sleep, so the count of its wake-ups (forced switches are preemptions of a running thread).
// -1 when there is no such process.
long VoluntarySwitchesOf(pid_t pid);
// CPU time of all the process's threads in nanoseconds, from the scheduler's own count
// (/proc/<pid>/task/*/schedstat); -1 when there is no such process.
long long CpuNanosOf(pid_t pid);
// How many threads the process has; -1 when there is no such process.
int ThreadCountOf(pid_t pid);
