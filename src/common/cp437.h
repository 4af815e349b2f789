#pragma once
// Code page 437, the character set of every text in the game's files and on its screen.

// The Unicode glyph of each byte, including the pictures of bytes 0 to 31 and 127.
extern const char32_t Cp437ToUnicode[256];

// The byte whose glyph is codePoint, or -1 when code page 437 has no such glyph.
int UnicodeToCp437(char32_t codePoint);
