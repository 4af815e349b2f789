#pragma once
// The four bytes that the game's screen acts on instead of drawing their glyph, as the PC's
// console did: 0x07 (•) beeps, 0x08 (◘) steps back, 0x0A (◙) goes a row down and 0x0D (♪) goes
// back to the window's left edge. A shown text that holds one comes out mangled, so build
// refuses it and check reports it as an error.

#include <string>
#include <string_view>
#include <vector>

// True for 0x07, 0x08, 0x0A and 0x0D.
bool IsActingByte(unsigned char byte);

// One text for each acting byte found in a shown text (code page 437 bytes), in the order of
// their first place: "\"♪\" (byte 0x0D) at character 5 is a carriage return on the game's
// screen, not a glyph: the rest of the text is drawn over its start". A byte found again in the
// same text is counted in its first text ("at character 5 and 2 more places").
std::vector<std::string> ActingBytesIn(std::string_view text);
