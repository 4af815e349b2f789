#pragma once
// The keyboard of the terminal: the key decoder set up from the terminal description and the
// locale's character set, fed from standard input, and the 15-key buffer it fills.

#include "console/key_decoder.h"
#include "console/type_ahead.h"

struct TerminalKeyboard {
    KeyDecoder Decoder;  // fed with times of the raw monotonic clock
    TypeAhead Keys;
};

// Knows the terminal's key sequences (terminfo, then the usual xterm, VT and Linux forms) and
// reads typed bytes in the locale's character set. Needs the terminal set up.
void SetUpKeyboard(TerminalKeyboard& keyboard);

enum class InputRead {
    Some,    // bytes were read; there may be more
    Done,    // nothing more is waiting now
    Closed,  // end of input or an error: the terminal is gone
};

// One read from standard input into the keyboard, at time at.
InputRead ReadKeyboardInput(TerminalKeyboard& keyboard, MonoTime at);

// Settles a partly received key whose time is up.
void ExpireKeyboard(TerminalKeyboard& keyboard, MonoTime now);
