#pragma once
// The last screen printed once more on the terminal's normal screen after the full-screen mode
// ended, with its colours, so that it stays visible above the shell prompt. Its bytes are worked
// out from the terminal description when the session starts, so that the crash handler can
// print it too, with nothing but write(2): no terminal library, no heap.

#include <cstddef>
#include <string>

#include "console/terminal/terminal_glyphs.h"
#include "console/text_screen.h"

// Bytes of one piece of terminal output, of a fixed capacity.
template <std::size_t Capacity>
struct CodePiece {
    char Bytes[Capacity];
    std::size_t Length = 0;
};

struct ReprintCodes {
    // Per attribute byte: the colours reset, then the attribute's look. Per code page 437 byte:
    // its glyph in the terminal's character set (or its line drawing).
    CodePiece<128> Looks[256];
    CodePiece<32> Glyphs[256];
    CodePiece<16> Reset;  // at the end of each row
    // The cursor moved up or right by n (index n), where the terminal has the parameterised
    // move; otherwise the one-step move, repeated.
    CodePiece<16> UpBy[ScreenRows];
    CodePiece<16> RightBy[ScreenColumns];
    CodePiece<16> UpOne, RightOne;
    // The terminal wraps as soon as its last column is written (am without xenl).
    bool WrapsAtOnce = false;
};

// Works out the codes for the terminal description set up now (and the locale's character set).
void MakeReprintCodes(ReprintCodes& codes, ColourMode mode, const GlyphTable& glyphs);

// The bytes for every cell of the screen, blanks included, in their colours: each row cut at
// terminalColumns, colours reset at the end of each row, then the cursor moved back to where the
// screen has it, so that the shell's prompt comes where the game left off.
std::string ScreenReprint(const TextScreen& screen, const ReprintCodes& codes, int terminalColumns);
// The same bytes written to fd with write(2) alone: safe in a signal handler.
void WriteScreenReprint(int fd, const TextScreen& screen, const ReprintCodes& codes,
                        int terminalColumns);
