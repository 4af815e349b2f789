#pragma once
// What the game may do with the cursor's shape and colour on a terminal: what its terminfo
// description says, and for the shape a short table of terminals known to take the DECSCUSR
// styles although their descriptions do not name them. Nothing is sent to other terminals.

#include <string>
#include <string_view>

enum class CursorShapes {
    None,      // the terminal's own shape; only visible or hidden (cnorm, civis)
    Terminfo,  // the description's Ss
    Decscusr,  // a known terminal that takes DECSCUSR without an Ss in its description
};

struct CursorControl {
    CursorShapes Shapes = CursorShapes::None;
    // The game's colour is set only where it can be given back: the description sets it (Cs) and
    // resets it (Cr), and the terminal is not one known to ignore that reset.
    bool Colour = false;
};

// The rules, from the terminal's name (TERM) and what its description has.
CursorControl CursorControlFor(std::string_view termName, bool hasSs, bool hasCs, bool hasCr);
// The same for the terminal description set up now.
CursorControl CursorControlOfTerminal(std::string_view termName);

// Cursor styles as DECSCUSR and Ss number them.
inline constexpr int CursorStyleDefault = 0;  // the user's own shape
inline constexpr int CursorStyleBlock = 2;    // steady
inline constexpr int CursorStyleUnderline = 4;

// Appends the style's bytes; nothing where the terminal takes no styles.
void AppendCursorStyle(std::string& out, const CursorControl& control, int style);
// The game's light grey, and the terminal's own colour given back; nothing where Colour is false.
void AppendGameCursorColour(std::string& out, const CursorControl& control);
void AppendCursorColourReset(std::string& out, const CursorControl& control);
