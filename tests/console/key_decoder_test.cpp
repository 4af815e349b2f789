#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string Visible(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7E) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            text += hex;
        }
    }
    return text;
}

void Drain(const KeyBytes& out, std::string& keys) {
    for (std::uint8_t i = 0; i < out.Count; ++i) {
        keys += static_cast<char>(out.Bytes[i]);
    }
}

// Bytes arriving one millisecond apart (as a terminal sends a sequence), then a long pause.
std::string Decode(KeyDecoder& decoder, std::string_view bytes) {
    std::string keys;
    MonoTime at = 1s;
    for (char c : bytes) {
        KeyBytes out;
        KeyDecoderFeed(decoder, static_cast<std::uint8_t>(c), at, out);
        Drain(out, keys);
        at += 1ms;
    }
    KeyBytes out;
    KeyDecoderExpire(decoder, at + 1s, out);
    Drain(out, keys);
    return keys;
}

KeyDecoder CommonDecoder() {
    KeyDecoder decoder;
    KeyDecoderAddCommonSequences(decoder);
    return decoder;
}

std::string Scan(std::uint8_t code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

struct Case {
    std::string In;
    std::string Out;
};

void ExpectCases(KeyDecoder& decoder, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Visible(Decode(decoder, c.In)), Visible(c.Out)) << "input " << Visible(c.In);
    }
}

TEST(KeyDecoderTest, PlainBytesAndTheirTerminalVariants) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"abc 123 Q", "abc 123 Q"},
                             {"\r", "\r"},
                             {"\n", "\r"},
                             {"\x7f", "\b"},
                             {"\b", "\b"},
                             {"\x03", "\x03"},
                             {"\x13\x01\x04\x06\x1a", "\x13\x01\x04\x06\x1a"},
                             {std::string(1, '\0'), Scan(ScanCtrlAt)},  // Ctrl-@, as on the PC
                         });
}

TEST(KeyDecoderTest, XtermVtAndLinuxConsoleKeys) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\x1b[A", Scan(ScanUp)},
                             {"\x1bOA", Scan(ScanUp)},
                             {"\x1b[B", Scan(ScanDown)},
                             {"\x1bOB", Scan(ScanDown)},
                             {"\x1b[C", Scan(ScanRight)},
                             {"\x1bOC", Scan(ScanRight)},
                             {"\x1b[D", Scan(ScanLeft)},
                             {"\x1bOD", Scan(ScanLeft)},
                             {"\x1b[H", Scan(ScanHome)},
                             {"\x1bOH", Scan(ScanHome)},
                             {"\x1b[1~", Scan(ScanHome)},
                             {"\x1b[7~", Scan(ScanHome)},
                             {"\x1b[F", Scan(ScanEnd)},
                             {"\x1b[4~", Scan(ScanEnd)},
                             {"\x1b[2~", Scan(ScanInsert)},
                             {"\x1b[3~", Scan(ScanDelete)},
                             {"\x1b[5~", Scan(ScanPageUp)},
                             {"\x1b[6~", Scan(ScanPageDown)},
                             {"\x1bOP", Scan(0x3B)},
                             {"\x1bOS", Scan(0x3E)},
                             {"\x1b[11~", Scan(0x3B)},
                             {"\x1b[15~", Scan(0x3F)},
                             {"\x1b[17~", Scan(0x40)},
                             {"\x1b[21~", Scan(0x44)},
                             {"\x1b[23~", Scan(0x85)},
                             {"\x1b[24~", Scan(0x86)},
                             {"\x1b[[A", Scan(0x3B)},
                             {"\x1b[[E", Scan(0x3F)},
                             {"x\x1b[Ay", "x" + Scan(ScanUp) + "y"},
                             {"\x1b[A\x1b[B", Scan(ScanUp) + Scan(ScanDown)},
                         });
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\x1b[1;5A", ""},      // Ctrl-Up
                             {"\x1b[1;2P", ""},      // Shift-F1
                             {"\x1b[25~", ""},       // Shift-F3 on the Linux console
                             {"\x1bO2P", ""},        // Shift-F1 in some terminals
                             {"\x1b[[Z", ""},        // a Linux-console form we do not know
                             {"\x1b[?1;2c", ""},     // a device-attributes reply
                             {"\x1b[200~hi", "hi"},  // bracketed paste start
                             {"1\x1b[99;99;99~2", "12"},
                             {"\x1b[", ""},                     // cut off at the end
                             {"\x1b[1;5\x1b[A", Scan(ScanUp)},  // cut short by another key
                             {"\x1b[12\rx", "\rx"},
                         });
}

TEST(KeyDecoderTest, AnOverLongSequenceIsSkippedToItsEnd) {
    KeyDecoder decoder = CommonDecoder();
    std::string longSequence = "\x1b[" + std::string(100, '1') + "~ok";
    EXPECT_EQ(Decode(decoder, longSequence), "ok");
}

TEST(KeyDecoderTest, EscAloneAndEscBeforeAnotherKey) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\x1b", "\x1b"},
                             {"\x1b!", "\x1b!"},  // Esc, then a key without an Alt form
                             {"\x1b\x1b", "\x1b\x1b"},
                             {"\x1b\x1b[A", "\x1b" + Scan(ScanUp)},
                             {"\x1b\r", "\x1b\r"},
                         });
}

TEST(KeyDecoderTest, KeypadKeysAreTheirCharacters) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\x1bOM", "\r"},
                             {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt", "01234"},
                             {"\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", "56789"},
                             {"\x1bOk\x1bOm\x1bOj\x1bOo", "+-*/"},
                             {"\x1bOn\x1bOl\x1bOX", ".,="},
                             {"7\x1bOq\x1bOM", "71\r"},
                         });
}

TEST(KeyDecoderTest, AltKeysAreTheirPcScanCodes) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\x1b"
                              "a",
                              Scan(0x1E)},
                             {"\x1b"
                              "A",
                              Scan(0x1E)},
                             {"\x1bq", Scan(0x10)},
                             {"\x1bQ", Scan(0x10)},
                             {"\x1bp", Scan(0x19)},
                             {"\x1bl", Scan(0x26)},
                             {"\x1bz", Scan(0x2C)},
                             {"\x1bm", Scan(0x32)},
                             {"\x1b"
                              "1",
                              Scan(0x78)},
                             {"\x1b"
                              "2",
                              Scan(0x79)},
                             {"\x1b"
                              "9",
                              Scan(0x80)},
                             {"\x1b"
                              "0",
                              Scan(0x81)},
                             {"\x1b-", Scan(0x82)},
                             {"\x1b=", Scan(0x83)},
                             {"\x1bO", Scan(0x18)},  // Alt-O: Esc O with nothing after it
                             {"x\x1bqy", "x" + Scan(0x10) + "y"},
                         });
    EXPECT_EQ(AltScanCode('!'), 0);
    EXPECT_EQ(AltScanCode('['), 0);
}

TEST(KeyDecoderTest, SingleByteCharsetsAreDecodedByTheirTable) {
    KeyDecoder decoder = CommonDecoder();
    char32_t latin1[128];
    for (int i = 0; i < 128; ++i) {
        latin1[i] = static_cast<char32_t>(0x80 + i);
    }
    KeyDecoderUseSingleByteCharset(decoder, latin1);
    ExpectCases(decoder, {
                             {"Zo\xe9 \xc6r\xf8", "Zo\x82 \x92r"},  // ø has no byte
                             {"\xe9\x1b[A", "\x82" + Scan(ScanUp)},
                             {"\xc3\xa9", ""},  // no UTF-8 here: Ã and © have no byte either
                             {"\x85", ""},      // a C1 control is no character
                         });
}

TEST(KeyDecoderTest, EscWaitsForItsTimeoutExactly) {
    KeyDecoder decoder = CommonDecoder();
    KeyBytes out;
    KeyDecoderFeed(decoder, 0x1b, 100ms, out);
    EXPECT_EQ(out.Count, 0);
    EXPECT_EQ(KeyDecoderDeadline(decoder), 125ms);
    KeyDecoderExpire(decoder, 124ms, out);
    EXPECT_EQ(out.Count, 0);
    KeyDecoderExpire(decoder, 125ms, out);
    ASSERT_EQ(out.Count, 1);
    EXPECT_EQ(out.Bytes[0], 0x1b);
    EXPECT_EQ(KeyDecoderDeadline(decoder), MonoTime::max());
}

TEST(KeyDecoderTest, ABytePastTheTimeoutStartsANewKey) {
    struct Timed {
        MonoTime Gap;
        std::string Out;
    };
    for (const Timed& c : {Timed{24ms, Scan(ScanUp)}, Timed{25ms, "\x1b[A"}}) {
        KeyDecoder decoder = CommonDecoder();
        std::string keys;
        KeyBytes out;
        KeyDecoderFeed(decoder, 0x1b, 0ms, out);
        KeyDecoderFeed(decoder, '[', c.Gap, out);
        KeyDecoderFeed(decoder, 'A', c.Gap + 1ms, out);
        KeyDecoderExpire(decoder, 10s, out);
        Drain(out, keys);
        EXPECT_EQ(Visible(keys), Visible(c.Out)) << "gap " << c.Gap.count() / 1'000'000 << " ms";
    }
}

TEST(KeyDecoderTest, TypedCharactersBecomeCodePage437) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\xc3\xa9", "\x82"},              // é
                             {"\xc3\x87\xc3\xbc", "\x80\x81"},  // Çü
                             {"\xc2\xa3", "\x9c"},              // £
                             {"\xe2\x96\x91", "\xb0"},          // ░
                             {"\xce\xb1", "\xe0"},              // α
                             {"\xe2\x82\xac", ""},              // € has no byte
                             {"\xf0\x9f\x98\x80", ""},          // an emoji has none
                             {"\xe2\x98\xba", ""},              // ☺ would be Ctrl-A
                             {"\xe2\x8c\x82", ""},              // ⌂ would be byte 127
                             {"\xc3", ""},                      // cut off
                             {"\xc3x", "x"},                    // broken by a plain byte
                             {"\xa9\xff\xc0\x80z", "z"},        // bytes that start nothing
                             {"\xc3\x1b[A", Scan(ScanUp)},
                             {"\xc3\xc3\xa9", "\x82"},  // a new character after a cut one
                         });
}

// Forms that are no character: Ç is C3 87 (byte 0x80) and nothing longer.
TEST(KeyDecoderTest, OverlongFormsSurrogatesAndCodePointsBeyondUnicodeGiveNoKey) {
    KeyDecoder decoder = CommonDecoder();
    ExpectCases(decoder, {
                             {"\xe0\x83\x87", ""},      // Ç in three bytes
                             {"\xf0\x80\x83\x87", ""},  // Ç in four bytes
                             {"\xc1\x87", ""},          // Ç in two bytes from 0xC1
                             {"\xe0\x83\x87z", "z"},
                             {"\xed\xa0\x80", ""},      // a UTF-16 surrogate
                             {"\xf4\x90\x80\x80", ""},  // beyond U+10FFFF
                             {"\xe0\x83\x87\xc3\x87", "\x80"},
                         });
}

TEST(KeyDecoderTest, SequencesFromTheTerminalDescriptionJoinTheTable) {
    KeyDecoder decoder;
    EXPECT_TRUE(KeyDecoderAdd(decoder, "\x1b[11^", ScanF1));
    EXPECT_TRUE(KeyDecoderAdd(decoder, "\x1bOw", ScanEnd));
    EXPECT_FALSE(KeyDecoderAdd(decoder, "\x1bOw", ScanHome));  // already known: the first wins
    EXPECT_FALSE(KeyDecoderAdd(decoder, "\x7f", ScanDelete));  // a lone byte stays a key
    EXPECT_FALSE(KeyDecoderAdd(decoder, "", ScanDelete));
    EXPECT_FALSE(KeyDecoderAdd(decoder, "\x1b" + std::string(KeySequenceMaxBytes, '1'), ScanUp));
    ExpectCases(decoder, {
                             {"\x1b[11^", Scan(ScanF1)},
                             {"\x1bOw", Scan(ScanEnd)},
                             {"\x7f", "\b"},
                             {"\x1b[A", ""},  // not in this table
                         });
}

TEST(KeyDecoderTest, AKeyThatBeginsALongerOneSettlesAtTheTimeout) {
    KeyDecoder decoder;
    KeyDecoderAdd(decoder, "\x1b[2", ScanInsert);
    KeyDecoderAdd(decoder, "\x1b[2~", ScanDelete);
    ExpectCases(decoder, {{"\x1b[2", Scan(ScanInsert)}, {"\x1b[2~", Scan(ScanDelete)}});
}

TEST(KeyDecoderTest, TheTableHasRoomForAllItsSequences) {
    KeyDecoder decoder = CommonDecoder();
    int added = 0;
    for (int i = 0; i < 200; ++i) {
        added += KeyDecoderAdd(decoder, "\x1b[9" + std::to_string(i) + "~", ScanF12) ? 1 : 0;
    }
    EXPECT_EQ(decoder.SequenceCount, KeySequenceCapacity);
    EXPECT_GT(added, 0);
    EXPECT_EQ(Decode(decoder, "\x1b[A"), Scan(ScanUp));
}

TEST(KeyDecoderTest, ResetForgetsAHalfReceivedKey) {
    KeyDecoder decoder = CommonDecoder();
    KeyBytes out;
    KeyDecoderFeed(decoder, 0x1b, 0ms, out);
    KeyDecoderFeed(decoder, '[', 1ms, out);
    KeyDecoderReset(decoder);
    KeyDecoderFeed(decoder, 'A', 2ms, out);
    ASSERT_EQ(out.Count, 1);
    EXPECT_EQ(out.Bytes[0], 'A');
}

}  // namespace
