#pragma once
// The text of the tool's messages. Whatever a message quotes from a file or the command line
// (a key name, a character, a question, a file name) is shown on one line of a terminal and never
// acts on it: control and invisible characters come out as escapes.

#include <ostream>
#include <string>
#include <string_view>

// "0x1B" for naming a byte.
std::string HexByte(unsigned char byte);

// The text with every control or invisible character as "\u001b" ("\U000e0001" above U+FFFF),
// and every byte that is not part of valid UTF-8 as "\xff"; everything else as it is.
std::string Printable(std::string_view text);

// Writes one message line: Printable(text) and a line end.
void WriteMessageLine(std::ostream& stream, std::string_view text);
