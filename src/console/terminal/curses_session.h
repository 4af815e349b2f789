#pragma once
// The terminal taken over through ncursesw: checked, set up (raw keys, no echo, colours, signal
// handlers, standard error hidden) and given back in reverse order with the last screen left
// visible. There is one session at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal/cursor_control.h"
#include "console/terminal/terminal_device.h"
#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

// The most of the terminal that curses is told about: the game's screen and one more column and
// row of black margin, so that curses's own last column and row, where it has to guess how the
// terminal wraps and scrolls, hold only the margin. Curses keeps several copies of its screen,
// so its memory stays that of this size however large the window.
inline constexpr int CursesMaxColumns = ScreenColumns + 1;
inline constexpr int CursesMaxRows = ScreenRows + 1;
// How far the black margin beyond curses's screen reaches on a terminal that erases in its own
// background (no bce), where each blank is written; past it the terminal keeps its background.
// A terminal that erases in the current colour is black to its edges.
inline constexpr int FarMarginColumns = 320;
inline constexpr int FarMarginRows = 128;
// Where the game's screen has light grey on black: the blanks outside it.
inline constexpr std::uint8_t MarginAttr = 0x07;

struct CursesSession {
    bool Unicode = true;  // the locale's character set is UTF-8
    // Every byte's glyph in the locale's character set. Boxes are drawn in ASCII where the
    // terminal's line drawing needs a font switch (TERM=ansi sends code page 437 bytes after
    // SGR 11, which other terminals show garbled).
    GlyphTable Glyphs{};
    ColourMode Colours = ColourMode::None;
    bool HasColours = false;
    bool HasAlternateScreen = false;
    CursorControl Cursor;
    bool CursorStylesUsed = false;  // a cursor style was sent: send the default at the end
    bool CursorColourSet = false;   // the cursor has the game's colour: give the terminal's back
};

// Sets the cursor's colour to the game's light grey where the terminal can give its own back;
// the close, a stop and the emergency restore give the terminal its own colour back.
void SetGameCursorColour();

CursesSession& Session();

// Takes over the terminal on standard input and output, or leaves it untouched and names the
// reason (not a terminal, an unknown or unusable TERM).
bool OpenCursesSession(const TerminalSettings& settings, std::string& whyNot);

// The screen the terminal shows now and the terminal's width: what a crash leaves on it.
void ShowingScreen(const TextScreen* screen, int terminalColumns);

// Paints the margin beyond curses's screen black on a terminal of rows x columns that does not
// erase in the current colour, after curses redrew its whole screen; the cursor goes back to
// (cursorRow, cursorColumn), 0-based, where curses left it.
void PaintFarMargin(int terminalRows, int terminalColumns, int cursorRow, int cursorColumn);

// Gives the terminal back for a stop, as the close does but with the screen left to curses;
// ResumeCursesSession takes it again (the next update repaints it whole).
void SuspendCursesSession();
void ResumeCursesSession();

// Gives the terminal back; lastScreen (when given) stays visible above the prompt.
void CloseCursesSession(const TextScreen* lastScreen);
