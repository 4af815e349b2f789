#pragma once
// Turns the bytes a terminal sends into the key bytes of the PC keyboard: characters as code page
// 437 bytes, keypad keys as their characters, and keys without a character (arrows, F1-F12, Home,
// End, Insert, Delete, PgUp, PgDn, Alt with a letter or digit) as byte 0 followed by their scan
// code. A pure state machine fed with bytes and the times they arrived, so every case can be
// tested without a terminal.

#include <cstdint>
#include <string_view>

#include "console/mono_time.h"

// A lone Esc is a key only when nothing follows it within this time.
inline constexpr MonoTime EscapeTimeout = std::chrono::milliseconds(25);

// PC scan codes of the keys without a character.
enum ScanCode : std::uint8_t {
    ScanF1 = 0x3B,  // F1 to F10 run on from here
    ScanF11 = 0x85,
    ScanF12 = 0x86,
    ScanHome = 0x47,
    ScanUp = 0x48,
    ScanPageUp = 0x49,
    ScanLeft = 0x4B,
    ScanRight = 0x4D,
    ScanEnd = 0x4F,
    ScanDown = 0x50,
    ScanPageDown = 0x51,
    ScanInsert = 0x52,
    ScanDelete = 0x53,
    ScanCtrlAt = 0x03,  // Ctrl-@ (Ctrl-2): the PC gives byte 0 with this scan code
};

inline constexpr std::size_t KeySequenceMaxBytes = 15;
inline constexpr std::size_t KeySequenceCapacity = 96;
inline constexpr std::size_t KeyPendingCapacity = 32;

// What a known sequence gives: a character (Char not 0), or byte 0 and Scan.
struct KeySequence {
    std::uint8_t Length = 0;
    char Bytes[KeySequenceMaxBytes] = {};
    std::uint8_t Scan = 0;
    std::uint8_t Char = 0;
};

// Key bytes produced by one call; the caller moves them to its queue.
struct KeyBytes {
    std::uint8_t Count = 0;
    std::uint8_t Bytes[8] = {};
    void Push(std::uint8_t byte) {
        if (Count < sizeof Bytes) {
            Bytes[Count++] = byte;
        }
    }
};

struct KeyDecoder {
    KeySequence Sequences[KeySequenceCapacity];
    std::size_t SequenceCount = 0;

    // An escape sequence being received.
    std::uint8_t PendingLength = 0;
    char Pending[KeyPendingCapacity] = {};
    MonoTime LastByteAt{0};
    // An over-long unknown sequence: its bytes are skipped up to its final byte.
    bool SkippingToFinal = false;

    // A UTF-8 character being received: its bytes so far, and how many it has in all.
    char Utf8Bytes[4] = {};
    std::uint8_t Utf8Received = 0;
    std::uint8_t Utf8Length = 0;

    // The typed character set: UTF-8, or one byte per character with bytes 0x80 to 0xFF standing
    // for these code points (0: no character).
    bool Utf8 = true;
    char32_t UpperHalf[128] = {};
};

// Adds a sequence for a key without a character. Sequences that do not start with Esc, are
// empty or too long, or are already known are left out (a lone control byte stays a key of its
// own). Returns whether it was added.
bool KeyDecoderAdd(KeyDecoder& decoder, std::string_view bytes, std::uint8_t scan);

// Adds a sequence that stands for a character, as a keypad key in application mode does; the
// same rules as KeyDecoderAdd.
bool KeyDecoderAddCharacter(KeyDecoder& decoder, std::string_view bytes, std::uint8_t character);

// The xterm, VT and Linux console forms of the keys, in normal and application cursor mode, and
// the VT keypad in application mode.
void KeyDecoderAddCommonSequences(KeyDecoder& decoder);

// Typed bytes are of a single-byte character set from now on: upperHalf[i] is the code point of
// byte 0x80 + i (0 where the byte is no character). Bytes below 0x80 stay ASCII.
void KeyDecoderUseSingleByteCharset(KeyDecoder& decoder, const char32_t (&upperHalf)[128]);

// The PC's scan code for Alt with this character (Alt-A 0x1E, Alt-Q 0x10, Alt-1 0x78), or 0 when
// the PC keyboard has no Alt key for it.
std::uint8_t AltScanCode(std::uint8_t character);

// Forgets any partly received sequence or character; the table stays.
void KeyDecoderReset(KeyDecoder& decoder);

// One byte from the terminal, received at the time given.
void KeyDecoderFeed(KeyDecoder& decoder, std::uint8_t byte, MonoTime at, KeyBytes& out);

// When the decoder wants to be asked again (an Esc waiting for what follows), or
// MonoTime::max() when it waits for nothing.
MonoTime KeyDecoderDeadline(const KeyDecoder& decoder);

// Settles a partly received sequence whose time is up at now: a lone Esc becomes the Esc key,
// the start of an unknown sequence is dropped.
void KeyDecoderExpire(KeyDecoder& decoder, MonoTime now, KeyBytes& out);
