#pragma once
// Time on the device's monotonic clock (the real terminal: CLOCK_MONOTONIC), shared by the
// console, its devices, the key decoder and the speaker. Read inline, so that the speaker's
// driver module needs no console library of its own.

#include <time.h>

#include <chrono>
#include <cstdint>

using MonoTime = std::chrono::nanoseconds;

// Now on CLOCK_MONOTONIC.
inline MonoTime MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}
