#include "console/terminal/cursor_control.h"

#include <cstdio>

#include "console/terminal/terminfo_text.h"

namespace {

// The game's cursor: light grey, as the text it stands in.
constexpr char CursorColour[] = "rgb:aa/aa/aa";

// Terminals known by name (TERM, or its first part before a '-' or '.') that their descriptions
// undersell, as each was tried: xterm and the many terminals that take its name (VTE, Konsole,
// kitty's xterm-kitty, alacritty), tmux and GNU screen (which pass the style on to the terminal
// they run in), kitty, and rxvt-unicode (9.21 and later) all take DECSCUSR; rxvt-unicode ignores
// the colour reset (OSC 112) and answers no colour query, so its cursor colour is left alone
// whatever its description says.
struct KnownTerminal {
    const char* Name;
    bool TakesDecscusr;
    bool KeepsCursorColour;
};
constexpr KnownTerminal KnownTerminals[] = {
    {"xterm", true, false}, {"tmux", true, false},        {"screen", true, false},
    {"kitty", true, false}, {"rxvt-unicode", true, true},
};

// DECSCUSR (set cursor style), "CSI Ps SP q", as the VT520 defined it; used only for the terminals
// above, whose descriptions lack the Ss that would say the same.
constexpr char DecscusrFormat[] = "\x1b[%d q";

const KnownTerminal* Known(std::string_view termName) {
    for (const KnownTerminal& known : KnownTerminals) {
        std::string_view name = known.Name;
        if (termName.substr(0, name.size()) == name &&
            (termName.size() == name.size() || termName[name.size()] == '-' ||
             termName[name.size()] == '.')) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

CursorControl CursorControlFor(std::string_view termName, bool hasSs, bool hasCs, bool hasCr) {
    const KnownTerminal* known = Known(termName);
    CursorControl control;
    if (hasSs) {
        control.Shapes = CursorShapes::Terminfo;
    } else if (known != nullptr && known->TakesDecscusr) {
        control.Shapes = CursorShapes::Decscusr;
    }
    control.Colour = hasCs && hasCr && !(known != nullptr && known->KeepsCursorColour);
    return control;
}

CursorControl CursorControlOfTerminal(std::string_view termName) {
    return CursorControlFor(termName, TerminfoString("Ss") != nullptr,
                            TerminfoString("Cs") != nullptr, TerminfoString("Cr") != nullptr);
}

void AppendCursorStyle(std::string& out, const CursorControl& control, int style) {
    if (control.Shapes == CursorShapes::Terminfo) {
        AppendCapability(out, "Ss", style);
    } else if (control.Shapes == CursorShapes::Decscusr) {
        char bytes[16];
        std::snprintf(bytes, sizeof bytes, DecscusrFormat, style);
        out += bytes;
    }
}

void AppendGameCursorColour(std::string& out, const CursorControl& control) {
    if (control.Colour) {
        AppendCapability(out, "Cs", CursorColour);
    }
}

void AppendCursorColourReset(std::string& out, const CursorControl& control) {
    if (control.Colour) {
        AppendCapability(out, "Cr");
    }
}
