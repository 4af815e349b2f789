// The terminal key decoder from any bytes and pauses. Two ways of reading the input, chosen by
// its first byte:
//   raw:        every byte goes to the decoder; the byte 0xFE (never part of UTF-8) stands for a
//               pause longer than the Esc timeout instead.
//   structured: the bytes pick keys as a terminal sends them (characters, known sequences,
//               unknown CSI sequences, a lone Esc, Alt with a character, UTF-8 characters), and
//               the keys the game must see are known exactly.
// Always: a 0 comes out only directly followed by a scan code, within the same call; no call
// gives more keys than it has room for; after a pause nothing is left pending. Structured: the
// bytes of an escape sequence never come out as characters.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cp437.h"
#include "common/utf8.h"
#include "console/key_decoder.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t PauseByte = 0xFE;
constexpr MonoTime Pause = EscapeTimeout + 1ms;
constexpr MonoTime BetweenBytes = 1ms;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool IsScanCode(std::uint8_t byte) {
    if ((byte >= ScanF1 && byte <= ScanF1 + 9) || byte == ScanF11 || byte == ScanF12 ||
        byte == ScanHome || byte == ScanUp || byte == ScanPageUp || byte == ScanLeft ||
        byte == ScanRight || byte == ScanEnd || byte == ScanDown || byte == ScanPageDown ||
        byte == ScanInsert || byte == ScanDelete || byte == ScanCtrlAt) {
        return true;
    }
    for (int character = 0; character < 256; ++character) {
        if (AltScanCode(static_cast<std::uint8_t>(character)) == byte && byte != 0) {
            return true;
        }
    }
    return false;
}

struct Harness {
    KeyDecoder Decoder;
    MonoTime Now{0};
    std::string Keys;  // every key byte out, in order

    Harness() { KeyDecoderAddCommonSequences(Decoder); }

    void Take(const KeyBytes& out) {
        Check(out.Count < sizeof out.Bytes, "one call gives fewer keys than it has room for");
        for (std::uint8_t i = 0; i < out.Count; ++i) {
            if (out.Bytes[i] == 0) {
                Check(i + 1 < out.Count && IsScanCode(out.Bytes[i + 1]),
                      "a 0 is followed by a scan code in the same call");
            }
            Keys += static_cast<char>(out.Bytes[i]);
        }
    }

    void Feed(std::uint8_t byte) {
        KeyBytes out;
        KeyDecoderFeed(Decoder, byte, Now, out);
        Take(out);
        Now += BetweenBytes;
    }

    void Wait() {
        Now += Pause;
        KeyBytes out;
        KeyDecoderExpire(Decoder, Now, out);
        Take(out);
        Check(KeyDecoderDeadline(Decoder) == MonoTime::max(), "after a pause nothing is pending");
    }

    // The key bytes of a known sequence (its character, or 0 and its scan code), empty when
    // unknown; whether it begins a longer one.
    std::string Known(const std::string& bytes, bool& prefix) const {
        std::string key;
        prefix = false;
        for (std::size_t i = 0; i < Decoder.SequenceCount; ++i) {
            const KeySequence& sequence = Decoder.Sequences[i];
            std::string known(sequence.Bytes, sequence.Length);
            if (known == bytes) {
                key = sequence.Char != 0 ? std::string(1, static_cast<char>(sequence.Char))
                                         : std::string(1, '\0') + static_cast<char>(sequence.Scan);
            } else if (known.size() > bytes.size() && known.compare(0, bytes.size(), bytes) == 0) {
                prefix = true;
            }
        }
        return key;
    }
};

void Raw(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == PauseByte) {
            harness.Wait();
        } else {
            harness.Feed(data[i]);
        }
    }
    harness.Wait();
}

// Reads the input as keys; each key's bytes go to the decoder, its expected key bytes to expected.
struct KeyReader {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
    std::uint8_t Next() { return At < Size ? Data[At++] : 0; }
    bool Done() const { return At >= Size; }
};

void Structured(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    KeyReader input{data, size};
    std::string expected;
    auto send = [&](const std::string& bytes) {
        for (char c : bytes) {
            harness.Feed(static_cast<std::uint8_t>(c));
        }
    };
    while (!input.Done()) {
        std::uint8_t choice = input.Next();
        std::uint8_t value = input.Next();
        switch (choice % 7) {
            case 0: {  // a character of ASCII, Enter or Backspace
                std::uint8_t ch = static_cast<std::uint8_t>(0x20 + value % 0x5F);
                if (value >= 0xF0) {
                    ch = value & 1 ? 127 : 13;
                }
                send(std::string(1, static_cast<char>(ch)));
                expected += static_cast<char>(ch == 127 ? 8 : ch);
                break;
            }
            case 1: {  // a known key
                const KeySequence& sequence =
                    harness.Decoder.Sequences[value % harness.Decoder.SequenceCount];
                std::string bytes(sequence.Bytes, sequence.Length);
                bool prefix = false;
                std::string key = harness.Known(bytes, prefix);
                send(bytes);
                if (prefix || input.Next() % 2 == 0) {
                    harness.Wait();  // a key that begins a longer one is settled by the timeout
                }
                expected += key;
                break;
            }
            case 2: {  // a CSI sequence: parameters, intermediates, a final byte
                std::string bytes = "\x1b[";
                std::uint8_t params = value % 40;
                for (std::uint8_t i = 0; i < params; ++i) {
                    bytes += static_cast<char>(0x30 + input.Next() % 0x10);
                }
                std::uint8_t intermediates = input.Next() % 3;
                for (std::uint8_t i = 0; i < intermediates; ++i) {
                    bytes += static_cast<char>(0x20 + input.Next() % 0x10);
                }
                char final = static_cast<char>(0x40 + input.Next() % 0x3F);
                if (bytes.size() == 2 && final == '[') {
                    final = '~';  // Esc [ [ begins the Linux console's four-byte keys
                }
                bytes += final;
                bool prefix = false;
                std::string key = harness.Known(bytes, prefix);
                send(bytes);
                if (prefix) {
                    harness.Wait();
                }
                expected += key;
                break;
            }
            case 3:  // Esc alone, then nothing for a while
                send("\x1b");
                harness.Wait();
                expected += '\x1b';
                break;
            case 4: {  // Alt with a character: Esc, then the character at once
                char ch = static_cast<char>(0x20 + value % 0x5F);
                if (ch == '[' || ch == 'O') {
                    ch = 'x';
                }
                send(std::string("\x1b") + ch);
                if (std::uint8_t scan = AltScanCode(static_cast<std::uint8_t>(ch))) {
                    expected += '\0';  // Alt with a letter or digit: its PC scan code
                    expected += static_cast<char>(scan);
                } else {
                    expected += '\x1b';
                    expected += ch;
                }
                break;
            }
            case 5: {  // a character of code page 437 beyond ASCII, typed as UTF-8
                std::uint8_t byte = static_cast<std::uint8_t>(0x80 | value);
                send(Utf8Of(Cp437ToUnicode[byte]));
                expected += static_cast<char>(byte);
                break;
            }
            default:
                harness.Wait();
                break;
        }
    }
    harness.Wait();
    if (harness.Keys != expected) {
        std::fprintf(stderr, "keys out:");
        for (char c : harness.Keys) {
            std::fprintf(stderr, " %02X", static_cast<std::uint8_t>(c));
        }
        std::fprintf(stderr, "\nexpected:");
        for (char c : expected) {
            std::fprintf(stderr, " %02X", static_cast<std::uint8_t>(c));
        }
        std::fprintf(stderr, "\n");
        Check(false, "the keys out are the keys typed; escape sequences never come out as text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        Raw(data + 1, size - 1);
    } else {
        Structured(data + 1, size - 1);
    }
    return 0;
}
