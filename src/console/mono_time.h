#pragma once
// Time on the device's monotonic clock (the real terminal: CLOCK_MONOTONIC), shared by the
// console, its devices, the key decoder and the speaker.

#include <chrono>

using MonoTime = std::chrono::nanoseconds;

// Now on CLOCK_MONOTONIC.
MonoTime MonotonicNow();
