#include "console/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "common/cp437.h"
#include "common/utf8.h"
#include "console/control_bytes.h"

namespace {

struct CommonSequence {
    const char* Bytes;
    std::uint8_t Scan;
};

// xterm and VT220 forms (normal and application cursor mode), rxvt's Home and End, and the
// Linux console's F1 to F5.
constexpr CommonSequence CommonSequences[] = {
    {"\x1b[A", ScanUp},       {"\x1bOA", ScanUp},        {"\x1b[B", ScanDown},
    {"\x1bOB", ScanDown},     {"\x1b[C", ScanRight},     {"\x1bOC", ScanRight},
    {"\x1b[D", ScanLeft},     {"\x1bOD", ScanLeft},      {"\x1b[H", ScanHome},
    {"\x1bOH", ScanHome},     {"\x1b[F", ScanEnd},       {"\x1bOF", ScanEnd},
    {"\x1b[1~", ScanHome},    {"\x1b[7~", ScanHome},     {"\x1b[4~", ScanEnd},
    {"\x1b[8~", ScanEnd},     {"\x1b[2~", ScanInsert},   {"\x1b[3~", ScanDelete},
    {"\x1b[5~", ScanPageUp},  {"\x1b[6~", ScanPageDown}, {"\x1bOP", ScanF1},
    {"\x1bOQ", ScanF1 + 1},   {"\x1bOR", ScanF1 + 2},    {"\x1bOS", ScanF1 + 3},
    {"\x1b[11~", ScanF1},     {"\x1b[12~", ScanF1 + 1},  {"\x1b[13~", ScanF1 + 2},
    {"\x1b[14~", ScanF1 + 3}, {"\x1b[15~", ScanF1 + 4},  {"\x1b[17~", ScanF1 + 5},
    {"\x1b[18~", ScanF1 + 6}, {"\x1b[19~", ScanF1 + 7},  {"\x1b[20~", ScanF1 + 8},
    {"\x1b[21~", ScanF1 + 9}, {"\x1b[23~", ScanF11},     {"\x1b[24~", ScanF12},
    {"\x1b[[A", ScanF1},      {"\x1b[[B", ScanF1 + 1},   {"\x1b[[C", ScanF1 + 2},
    {"\x1b[[D", ScanF1 + 3},  {"\x1b[[E", ScanF1 + 4},
};

struct CharacterSequence {
    const char* Bytes;
    char Char;
};

// The VT keypad in application mode: Enter, the digits, the operators, the point and comma.
constexpr CharacterSequence KeypadSequences[] = {
    {"\x1bOM", '\r'}, {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'},
    {"\x1bOt", '4'},  {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'},
    {"\x1bOy", '9'},  {"\x1bOk", '+'}, {"\x1bOm", '-'}, {"\x1bOj", '*'}, {"\x1bOo", '/'},
    {"\x1bOn", '.'},  {"\x1bOl", ','}, {"\x1bOX", '='},
};

// The PC's scan codes of Alt with a letter (by keyboard row), a digit, minus and equals.
constexpr char AltLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
constexpr std::uint8_t AltFirstLetterScan = 0x10;  // Alt-Q
constexpr char AltDigitRow[] = "1234567890-=";
constexpr std::uint8_t AltFirstDigitScan = 0x78;  // Alt-1

std::string_view PendingView(const KeyDecoder& decoder) {
    return {decoder.Pending, decoder.PendingLength};
}

struct Lookup {
    const KeySequence* Exact = nullptr;
    bool Prefix = false;  // the bytes so far begin a longer known sequence
};

Lookup Find(const KeyDecoder& decoder, std::string_view bytes) {
    Lookup found;
    for (std::size_t i = 0; i < decoder.SequenceCount; ++i) {
        const KeySequence& sequence = decoder.Sequences[i];
        std::string_view known(sequence.Bytes, sequence.Length);
        if (known == bytes) {
            found.Exact = &sequence;
        } else if (known.size() > bytes.size() && known.substr(0, bytes.size()) == bytes) {
            found.Prefix = true;
        }
    }
    return found;
}

bool IsParameterOrIntermediate(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}
bool IsFinal(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

void ClearPending(KeyDecoder& decoder) {
    decoder.PendingLength = 0;
    decoder.SkippingToFinal = false;
}

void EmitKey(const KeySequence& key, KeyBytes& out) {
    if (key.Char != 0) {
        out.Push(key.Char);
        return;
    }
    out.Push(0);
    out.Push(key.Scan);
}

// A typed character outside ASCII: its code page 437 byte, when it has one that is not a
// control byte's picture (a typed smiley must not act as Ctrl-A).
void EmitCodePoint(char32_t codePoint, KeyBytes& out) {
    if (codePoint < 0x80) {
        return;
    }
    int byte = UnicodeToCp437(codePoint);
    if (byte >= 0x80) {
        out.Push(static_cast<std::uint8_t>(byte));
    }
}

// A byte of a UTF-8 character, or one that starts a character: the character goes out once its
// last byte has come and the shared decoder takes it (it refuses overlong forms, surrogates and
// what lies beyond U+10FFFF). False when the byte is none of these and must be taken anew; a
// character broken by it is dropped.
bool FeedUtf8(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out) {
    if (decoder.Utf8Received > 0) {
        if ((byte & 0xC0) != 0x80) {
            decoder.Utf8Received = 0;  // a broken character is dropped
            return FeedUtf8(decoder, byte, out);
        }
        decoder.Utf8Bytes[decoder.Utf8Received++] = static_cast<char>(byte);
        if (decoder.Utf8Received == decoder.Utf8Length) {
            char32_t codePoint = 0;
            std::string_view bytes(decoder.Utf8Bytes, decoder.Utf8Length);
            if (DecodeUtf8(bytes, 0, codePoint) == bytes.size()) {
                EmitCodePoint(codePoint, out);
            }
            decoder.Utf8Received = 0;
        }
        return true;
    }
    if (byte < 0x80) {
        return false;
    }
    // Stray continuation bytes and bytes that never start a character are dropped.
    decoder.Utf8Length = static_cast<std::uint8_t>(Utf8LengthOf(byte));
    if (decoder.Utf8Length > 1) {
        decoder.Utf8Bytes[0] = static_cast<char>(byte);
        decoder.Utf8Received = 1;
    }
    return true;
}

// A byte outside any escape sequence.
void FeedPlain(KeyDecoder& decoder, std::uint8_t byte, MonoTime at, KeyBytes& out) {
    if (decoder.Utf8 && FeedUtf8(decoder, byte, out)) {
        return;
    }
    if (byte == KeyEsc) {
        decoder.Pending[0] = static_cast<char>(byte);
        decoder.PendingLength = 1;
        decoder.LastByteAt = at;
        return;
    }
    if (byte == 0) {
        // Ctrl-@ (Ctrl-Space in many terminals). Alone, a 0 would make the game take the next
        // key for a scan code and lose it; the PC sends Ctrl-@ as 0 and scan code 3.
        out.Push(0);
        out.Push(ScanCtrlAt);
        return;
    }
    if (byte >= 0x80) {
        EmitCodePoint(decoder.UpperHalf[byte - 0x80], out);
        return;
    }
    if (byte == KeyDelete) {
        byte = KeyBackspace;  // whichever byte the terminal sends for it
    } else if (byte == KeyLineFeed) {
        byte = KeyEnter;
    }
    out.Push(byte);
}

enum class Grammar { Wait, Complete, Broken, NotASequence };

// Where the pending bytes stand as a CSI (Esc [) or SS3 (Esc O) sequence of unknown meaning.
Grammar Classify(std::string_view pending) {
    if (pending.size() < 2) {
        return Grammar::Wait;
    }
    auto last = static_cast<std::uint8_t>(pending.back());
    if (pending[1] == '[') {
        if (pending.size() == 2) {
            return Grammar::Wait;
        }
        if (pending[2] == '[') {  // the Linux console's Esc [ [ letter
            return pending.size() == 3 ? Grammar::Wait : Grammar::Complete;
        }
    } else if (pending[1] == 'O') {
        if (pending.size() == 2) {
            return Grammar::Wait;
        }
    } else {
        return Grammar::NotASequence;
    }
    if (IsFinal(last)) {
        return Grammar::Complete;
    }
    if (IsParameterOrIntermediate(last) && pending[1] == '[') {
        return Grammar::Wait;
    }
    if (last >= 0x30 && last <= 0x3F) {  // SS3 with a modifier, as in Esc O 2 P
        return Grammar::Wait;
    }
    return Grammar::Broken;
}

bool AddSequence(KeyDecoder& decoder, std::string_view bytes, std::uint8_t scan,
                 std::uint8_t character) {
    if (bytes.size() < 2 || bytes.size() > KeySequenceMaxBytes ||
        static_cast<std::uint8_t>(bytes[0]) != KeyEsc ||
        decoder.SequenceCount == KeySequenceCapacity) {
        return false;
    }
    for (std::size_t i = 0; i < decoder.SequenceCount; ++i) {
        const KeySequence& known = decoder.Sequences[i];
        if (std::string_view(known.Bytes, known.Length) == bytes) {
            return false;
        }
    }
    KeySequence& added = decoder.Sequences[decoder.SequenceCount++];
    added.Length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), added.Bytes);
    added.Scan = scan;
    added.Char = character;
    return true;
}

}  // namespace

bool KeyDecoderAdd(KeyDecoder& decoder, std::string_view bytes, std::uint8_t scan) {
    return AddSequence(decoder, bytes, scan, 0);
}

bool KeyDecoderAddCharacter(KeyDecoder& decoder, std::string_view bytes, std::uint8_t character) {
    return character != 0 && AddSequence(decoder, bytes, 0, character);
}

void KeyDecoderAddCommonSequences(KeyDecoder& decoder) {
    for (const CommonSequence& sequence : CommonSequences) {
        KeyDecoderAdd(decoder, sequence.Bytes, sequence.Scan);
    }
    for (const CharacterSequence& sequence : KeypadSequences) {
        KeyDecoderAddCharacter(decoder, sequence.Bytes, static_cast<std::uint8_t>(sequence.Char));
    }
}

void KeyDecoderUseSingleByteCharset(KeyDecoder& decoder, const char32_t (&upperHalf)[128]) {
    decoder.Utf8 = false;
    decoder.Utf8Received = 0;
    std::copy(std::begin(upperHalf), std::end(upperHalf), decoder.UpperHalf);
}

std::uint8_t AltScanCode(std::uint8_t character) {
    if (character >= 'a' && character <= 'z') {
        character = static_cast<std::uint8_t>(character - 'a' + 'A');
    }
    if (character >= 'A' && character <= 'Z') {
        for (std::size_t i = 0; i + 1 < sizeof AltLetterRows; ++i) {
            if (AltLetterRows[i] == static_cast<char>(character)) {
                return static_cast<std::uint8_t>(AltFirstLetterScan + i);
            }
        }
    }
    for (std::size_t i = 0; i + 1 < sizeof AltDigitRow; ++i) {
        if (AltDigitRow[i] == static_cast<char>(character)) {
            return static_cast<std::uint8_t>(AltFirstDigitScan + i);
        }
    }
    return 0;
}

void KeyDecoderReset(KeyDecoder& decoder) {
    ClearPending(decoder);
    decoder.Utf8Received = 0;
}

void KeyDecoderFeed(KeyDecoder& decoder, std::uint8_t byte, MonoTime at, KeyBytes& out) {
    KeyDecoderExpire(decoder, at, out);
    decoder.LastByteAt = at;
    if (decoder.SkippingToFinal) {
        if (IsParameterOrIntermediate(byte)) {
            return;
        }
        decoder.SkippingToFinal = false;
        if (IsFinal(byte)) {
            return;
        }
        FeedPlain(decoder, byte, at, out);
        return;
    }
    if (decoder.PendingLength == 0) {
        FeedPlain(decoder, byte, at, out);
        return;
    }
    if (decoder.PendingLength == KeyPendingCapacity) {
        // Longer than any key: skip the rest of it.
        ClearPending(decoder);
        decoder.SkippingToFinal = true;
        KeyDecoderFeed(decoder, byte, at, out);
        return;
    }
    decoder.Pending[decoder.PendingLength++] = static_cast<char>(byte);
    Lookup found = Find(decoder, PendingView(decoder));
    if (found.Exact != nullptr && !found.Prefix) {
        EmitKey(*found.Exact, out);
        ClearPending(decoder);
        return;
    }
    if (found.Prefix) {
        return;  // a known key may still follow; a key that is also a prefix settles at expiry
    }
    switch (Classify(PendingView(decoder))) {
        case Grammar::Wait:
            return;
        case Grammar::Complete:
            ClearPending(decoder);  // an unknown key: dropped whole
            return;
        case Grammar::Broken:
            // A sequence cut short by some other byte: drop the start, take the byte anew.
            ClearPending(decoder);
            FeedPlain(decoder, byte, at, out);
            return;
        case Grammar::NotASequence:
            ClearPending(decoder);
            if (std::uint8_t scan = AltScanCode(byte)) {
                // Esc and a letter or digit at once: the terminal's form of Alt with that key.
                out.Push(0);
                out.Push(scan);
                return;
            }
            // Esc, then a key typed right after it.
            out.Push(KeyEsc);
            FeedPlain(decoder, byte, at, out);
            return;
    }
}

MonoTime KeyDecoderDeadline(const KeyDecoder& decoder) {
    if (decoder.PendingLength == 0 && !decoder.SkippingToFinal) {
        return MonoTime::max();
    }
    return decoder.LastByteAt + EscapeTimeout;
}

void KeyDecoderExpire(KeyDecoder& decoder, MonoTime now, KeyBytes& out) {
    if (now < KeyDecoderDeadline(decoder)) {
        return;
    }
    if (decoder.PendingLength == 1) {
        out.Push(KeyEsc);
    } else if (const KeySequence* key = Find(decoder, PendingView(decoder)).Exact) {
        EmitKey(*key, out);
    } else if (decoder.PendingLength == 2 && decoder.Pending[1] == 'O') {
        out.Push(0);  // Alt-O: Esc O with nothing after it
        out.Push(AltScanCode('O'));
    }
    ClearPending(decoder);
}
