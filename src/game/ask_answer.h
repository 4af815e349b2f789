#pragma once
// The timed answer: a countdown of ten seconds below the answer prompt, one tick a second, and
// the player's key from a given set.

#include <cstdint>
#include <string_view>

// Waits for one of acceptedKeys (upper case; "1234Q" in the game) while it counts down on row
// 11 of the window, the cursor standing behind the prompt at (48, 10). The result is the key,
// upper-cased and echoed, or '0' when the time ran out or the key 0 was pressed. Other keys
// cost no time; a key without a character is read as two keystrokes, its zero rejected and its
// scan code judged on its own.
void AskAnswer(char& result, std::string_view acceptedKeys);

// Whole seconds since midnight; it tells only that the wall-clock second has changed.
std::int32_t SecondsOfDay();
