#include "support/monotonic_clock.h"

#include <time.h>

#include <cstdint>
#include <fstream>

MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

void SleepUntil(MonoTime deadline) {
    timespec at{static_cast<time_t>(deadline.count() / 1'000'000'000),
                static_cast<long>(deadline.count() % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

MonoTime RunnableWaitOfThisThread() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    std::int64_t onCpu = 0, waiting = 0;
    if (!(schedstat >> onCpu >> waiting)) {
        return MonoTime(0);
    }
    return MonoTime(waiting);
}
