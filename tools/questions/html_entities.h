#pragma once
// HTML character references, as trivia databases write their texts ("&quot;", "&#039;").

#include <string>
#include <string_view>

// The text with every named reference of HTML 4 ("&eacute;", "&rsquo;", the Latin-1 set and the
// rest) and every numeric one ("&#233;", "&#xE9;") turned into its character, in UTF-8. Numbers
// 128 to 159 stand for the Windows-1252 characters, as browsers read them; a number that is no
// character (0, a surrogate, beyond U+10FFFF) becomes U+FFFD. Anything else that starts with "&"
// is kept as it is.
std::string DecodeHtmlEntities(std::string_view text);
