#pragma once
// Text for standard output in the locale's own character set (LC_CTYPE, as setlocale set it), for
// output that scripts and people read as text rather than as escaped messages. Nothing of it acts
// on a terminal: a control character or a character the locale cannot write comes out as "?",
// and a no-break space as a space.

#include <string>
#include <string_view>

// UTF-8 text of code page 437's characters, as the index of the bank's categories holds: any
// other character (an invisible one, say, or a direction override) and a byte that is not part of
// valid UTF-8 come out as "?".
std::string LocaleTextOfUtf8(std::string_view utf8);

// Code page 437 text, each byte as the glyph the game shows for it (byte 0 as a blank, bytes 1 to
// 31 and 127 as their pictures, such as "☺" for 1).
std::string LocaleTextOfCp437(std::string_view cp437);
