#pragma once
// The fixed screens: the two that frame a run, and the box that ends one without questions.

// The white-on-blue title box on screen rows 1 to 7, drawn once; it stays above the game.
// Leaves the whole screen active, white on black, the cursor at column 1 of row 9.
void ShowTitleBanner();

// The framed panel with a drop shadow that ends every run; it stays visible after the program
// ends. Leaves the whole screen active, light grey on black, the cursor at column 1 of row 24.
void ShowClosingScreen();

// The red box shown when VORLAX.DAT cannot be opened: 9 lines of 46 columns, white on red,
// written from the cursor's line down. Leaves the colours light grey on black, the cursor at the
// start of the line below the box.
void ShowMissingDataBox();
