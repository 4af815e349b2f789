#include "support/monotonic_clock.h"

#include <time.h>

#include <cstdint>
#include <fstream>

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
