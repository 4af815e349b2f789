#pragma once
// A guard around the TOML parser. The toml++ release we build with (3.3) reaches a
// __builtin_unreachable() when it asks whether some characters of U+00A1 to U+FEFE are
// whitespace (its issues #190 and #295): undefined behaviour on a user's file. It never asks
// that of characters above U+FEFF. So before parsing, every character U+0080 to U+FFFF is moved
// to the private use plane 15 (U+F0080 to U+FFFFF), which the parser treats alike in strings,
// comments and everywhere else; the strings, keys and messages that come out are moved back.
// Sources that hold plane 15 or 16 themselves, or malformed UTF-8, are refused here.

#include <cstdint>
#include <string>
#include <string_view>

struct TomlGuardResult {
    bool Ok = true;
    std::string Text;        // the text to parse when Ok: the same lines, the same meaning
    std::uint32_t Line = 1;  // where the refused text stands when not Ok
    std::string Error;
};

TomlGuardResult GuardTomlText(std::string_view text);

// Moves the characters of a parsed string, key or message back where they came from.
std::string UnguardTomlText(std::string_view text);
