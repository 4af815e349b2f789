#pragma once
// The keyboard buffer: keys typed before the game reads them, at most 15 as on the PC, where a
// key is one character byte or byte 0 with its scan code. Keys that find it full are dropped.

#include <cstdint>

#include "console/key_decoder.h"

inline constexpr int TypeAheadKeys = 15;

struct TypeAhead {
    struct Key {
        std::uint8_t First = 0;  // the character, or 0 before a scan code
        std::uint8_t Scan = 0;
    };
    Key Keys[TypeAheadKeys];
    int Head = 0, Count = 0;
    bool ScanNext = false;  // the head key's 0 was taken: its scan code comes next
};

// Queues the keys of one decoder call, as many as there is room for.
void TypeAheadPush(TypeAhead& buffer, const KeyBytes& keys);
bool TypeAheadEmpty(const TypeAhead& buffer);
// The next key byte, left in or taken from the buffer; 0 when it is empty.
std::uint8_t TypeAheadPeek(const TypeAhead& buffer);
std::uint8_t TypeAheadTake(TypeAhead& buffer);
