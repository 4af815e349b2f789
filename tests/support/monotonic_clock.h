#pragma once
// The clock the speaker stamps its calls with (CLOCK_MONOTONIC), for tests that play sounds on
// the real clock.

#include "console/mono_time.h"  // MonotonicNow

// Sleeps to an absolute deadline, as the game's waits do.
void SleepUntil(MonoTime deadline);

// How long this thread has waited for a CPU while it could run (preempted on a busy machine),
// from /proc/thread-self/schedstat; MonoTime(0) where the kernel does not keep that count. A
// call's wall time less this wait is what the call itself took, blocking included.
MonoTime RunnableWaitOfThisThread();

// How long call() took on this thread, less its wait for a CPU meanwhile.
template <typename Call>
MonoTime OwnTimeOf(Call call) {
    const MonoTime waitedBefore = RunnableWaitOfThisThread();
    const MonoTime before = MonotonicNow();
    call();
    const MonoTime took = MonotonicNow() - before;
    return took - (RunnableWaitOfThisThread() - waitedBefore);
}
