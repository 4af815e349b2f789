#pragma once
// Windows-1252, the character set of spreadsheets saved as "CSV" on Western Windows systems.

// The Unicode character of a byte; 0 for the five bytes that have none (0x81, 0x8D, 0x8F, 0x90,
// 0x9D).
char32_t Windows1252ToUnicode(unsigned char byte);
