#pragma once
// The terminal taken over through ncursesw: checked, set up (raw keys, no echo, colours, signal
// handlers, standard error hidden) and given back in reverse order with the last screen left
// visible. There is one session at a time.

#include <string>
#include <string_view>

#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

// The most of the terminal that curses is told about: the game's screen and a black margin
// around it. Curses keeps several copies of its screen, so a huge window (tens of thousands of
// rows or columns) would cost gigabytes and overflow its 16-bit sizes.
inline constexpr int CursesMaxColumns = 320;
inline constexpr int CursesMaxRows = 128;

struct CursesSession {
    bool Unicode = true;  // the locale's character set is UTF-8
    // The terminal's line drawing works without a font switch (TERM=ansi sends code page 437
    // bytes after SGR 11, which other terminals show garbled): otherwise boxes are drawn in ASCII.
    bool LineDrawing = true;
    ColourMode Colours = ColourMode::None;
    bool HasColours = false;
    bool HasAlternateScreen = false;
    bool CursorStylesUsed = false;  // the Ss cursor styles were sent: send the default at the end
    bool CursorColourSet = false;   // the cursor has the game's colour: give the terminal's back
};

// Sets the cursor's colour to the game's light grey where the terminal can (terminfo Cs, or the
// xterm colour sequences on a terminal that takes xterm's colour settings); the close and the
// emergency restore give the terminal its own colour back.
void SetGameCursorColour();

CursesSession& Session();

// Takes over the terminal on standard input and output, or leaves it untouched and names the
// reason (not a terminal, an unknown or unusable TERM).
bool OpenCursesSession(std::string& whyNot);

// Gives the terminal back; lastScreen (when given) stays visible above the prompt.
void CloseCursesSession(const TextScreen* lastScreen);
