#pragma once
// Text from outside quoted in a message on standard error, escaped so that none of it reaches the
// terminal as a control and each message stays one line.

#include <ostream>
#include <string>
#include <string_view>

// For bytes of no known encoding (a terminal type, a folder name, a command-line argument):
// control bytes, bytes beyond ASCII and backslashes come out as \xNN escapes.
std::string EscapedForMessage(std::string_view text);

// For UTF-8 text, as the question tool's messages are (its sources, and code page 437 as its
// glyphs): every control or invisible character comes out as "\u001b" ("\U000e0001" above
// U+FFFF), every byte that is not part of valid UTF-8 as "\xff"; everything else as it is, so
// that "é" and "♪" show as themselves.
std::string PrintableUtf8(std::string_view text);

// Writes one message line: PrintableUtf8(text) and a line end.
void WriteMessageLine(std::ostream& stream, std::string_view text);
