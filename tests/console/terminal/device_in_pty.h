#pragma once
// The terminal device in a pseudo-terminal: a test runs the device in a forked copy of the test
// program on an emulated terminal and checks what the emulator shows and what comes back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/terminal_device.h"
#include "console/text_screen.h"
#include "support/pty_terminal.h"
#include "support/temp_folder.h"

using DeviceBody = std::function<int(TerminalDevice&, TextScreen&)>;

// Opens the device (as settings ask), runs body on it with a blank screen shown, closes it with
// that screen. The returned body's value is the forked copy's exit status.
std::function<int()> WithDevice(DeviceBody body, TerminalSettings settings = {});

std::uint8_t NextKey(TerminalDevice& device);
// Puts bytes on a screen row in attr and marks the row for the device.
void Put(TextScreen& screen, int column, int row, std::string_view bytes, std::uint8_t attr = 0x07);
// A body that shows text at the top-left and ends with status 0 once it has taken a key.
DeviceBody ShowAndTakeAKey(std::string text);

PtyOptions Options(std::string term = "xterm-256color", std::string lang = "C.UTF-8");

// A locale of the character set charmap (as localedef names it: ISO-8859-1): one the system
// has, or else one made with localedef in folder (named by LOCPATH, added to environment).
// Empty when neither works; whyNot says why.
std::string LocaleOf(const std::string& charmap, const TempFolder& folder,
                     std::vector<std::string>& environment, std::string& whyNot);

// Terminal descriptions compiled with tic from source into folder, which TERMINFO then names
// (added to environment): ncurses looks there first, then in the system's own. False with the
// reason when tic fails.
bool CompileTerminfo(const std::string& source, const TempFolder& folder,
                     std::vector<std::string>& environment, std::string& whyNot);
