#pragma once
// The real machine: the terminal through ncursesw, the speaker through SDL2's audio, the system
// clocks. Opening it takes over the terminal; Close gives it back with the last screen left
// visible, and a terminating or crash signal restores it as well.

#include <memory>
#include <string>

#include "console/device.h"

// What the player chose for the terminal.
struct TerminalSettings {
    // Draw with the terminal's own 16 colours (its theme's) even where it could show the PC's.
    bool TerminalPalette = false;
};

class TerminalDevice : public ConsoleDevice {
  public:
    // Restores the terminal's modes and cursor and leaves lastScreen visible above the prompt.
    virtual void Close(const TextScreen& lastScreen) = 0;
};

// The terminal on standard input and output, or nullptr with a one-line reason (not a terminal,
// an unknown TERM).
std::unique_ptr<TerminalDevice> OpenTerminalDevice(const TerminalSettings& settings,
                                                   std::string& whyNot);
