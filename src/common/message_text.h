#pragma once
// Text from outside (a terminal type, a folder name, a command-line argument) quoted in a message
// on standard error: control bytes, bytes beyond ASCII and backslashes come out as \xNN escapes,
// so none reaches the terminal as a control.

#include <string>
#include <string_view>

std::string EscapedForMessage(std::string_view text);
