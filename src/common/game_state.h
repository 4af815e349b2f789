#pragma once
// The game's counters and flags: global, alive for the whole run.

#include <cstdint>

extern std::int16_t RightCount;
extern std::int16_t WrongCount;
extern std::int16_t LastRecordIndex;
extern bool QuitRequested;
extern char LastKey;

// Puts every counter and flag back to its starting value (the start of each run).
// ResetAllState (game/reset_all_state.h) resets these and every other global.
void ResetGameState();
