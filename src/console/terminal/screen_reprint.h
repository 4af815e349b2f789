#pragma once
// The last screen printed once more on the terminal's normal screen after the full-screen mode
// ended, with its colours, so that it stays visible above the shell prompt.

#include <string>

#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

// The bytes for rows 1 to the last row holding anything but light grey blanks, each row cut at
// terminalColumns and ended by a line break, colours reset at the end.
std::string ScreenReprint(const TextScreen& screen, ColourMode mode, bool unicodeTerminal,
                          int terminalColumns);
