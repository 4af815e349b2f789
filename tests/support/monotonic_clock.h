#pragma once
// The clock the speaker stamps its calls with (CLOCK_MONOTONIC), for tests that play sounds on
// the real clock.

#include "console/mono_time.h"

MonoTime MonotonicNow();

// Sleeps to an absolute deadline, as the game's waits do.
void SleepUntil(MonoTime deadline);
