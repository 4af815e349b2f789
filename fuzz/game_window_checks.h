#pragma once
// What the fuzz targets hold the console to: text written in the game window stays inside it.
// A broken invariant aborts, which libFuzzer reports as a finding.

#include <cstdint>

void Check(bool ok, const char* what);
bool InsideWindow(int column, int row);

// Paints the whole screen light grey on red, then makes the game window active and clears it
// white on black, as the game has it.
void PrepareGameWindow();

// The cursor is inside the game window, and nothing outside it changed.
void CheckCursor();
void CheckGameWindow();
