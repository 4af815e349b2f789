#pragma once
// The check every end of a program in a pseudo-terminal must pass.

#include <string>

#include "support/pty_terminal.h"

// The terminal as the user's shell needs it: line editing, echo, signal keys, CR to NL, output
// processing, the cursor shown and the normal screen back. when names the case in messages.
void ExpectTerminalGivenBack(const PtyTerminal& terminal, const std::string& when);
