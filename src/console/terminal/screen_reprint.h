#pragma once
// The last screen printed once more on the terminal's normal screen after the full-screen mode
// ended, with its colours, so that it stays visible above the shell prompt.

#include <string>

#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

// The bytes for every cell of the screen, blanks included, in their colours: each row cut at
// terminalColumns, colours reset at the end of each row, then the cursor moved back to where the
// screen has it, so that the shell's prompt comes where the game left off.
std::string ScreenReprint(const TextScreen& screen, ColourMode mode, bool unicodeTerminal,
                          bool lineDrawing, int terminalColumns);
