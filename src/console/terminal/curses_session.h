#pragma once
// The terminal taken over through ncursesw: checked, set up (raw keys, no echo, colours, signal
// handlers, standard error hidden) and given back in reverse order with the last screen left
// visible. There is one session at a time.

#include <string>

#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

struct CursesSession {
    bool Unicode = true;  // the locale's character set is UTF-8
    ColourMode Colours = ColourMode::None;
    bool HasColours = false;
    bool HasAlternateScreen = false;
    bool CursorStylesUsed = false;  // the Ss cursor styles were sent: send the default at the end
};

CursesSession& Session();

// Takes over the terminal on standard input and output, or leaves it untouched and names the
// reason (not a terminal, an unknown or unusable TERM).
bool OpenCursesSession(std::string& whyNot);

// Gives the terminal back; lastScreen (when given) stays visible above the prompt.
void CloseCursesSession(const TextScreen* lastScreen);
