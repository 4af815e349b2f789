#pragma once
// The two fixed screens that frame a run.

// The white-on-blue title box on screen rows 1 to 7, drawn once; it stays above the game.
// Leaves the whole screen active, white on black, the cursor at column 1 of row 9.
void ShowTitleBanner();

// The framed panel with a drop shadow that ends every run; it stays visible after the program
// ends. Leaves the whole screen active, light grey on black, the cursor at column 1 of row 24.
void ShowClosingScreen();
