// Question and ranking files that hold every byte value and the escape sequences a terminal acts
// on: the game shows each byte as its code page 437 glyph, and nothing from a file reaches the
// terminal as a control sequence.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "e2e/reliability_support.h"
#include "support/question_bytes.h"

namespace {

using namespace std::chrono_literals;

// Sequences that would clear the screen, set the clipboard or the title, ask the terminal to
// answer (its reply would arrive as typed keys), leave the alternate screen or start a device
// control string. Each carries a marker of its own.
const std::vector<std::string> RankingPayloads = {
    "\x1b[2JTOPCLEAR",
    "\x1b]52;c;VE9QQ0xJUA==\x1b\\",
    "\x1b]0;TOPTITLE\x1b\\",
    "\x9b"
    "2JTOPC1CSI",
    "\x9d"
    "0;TOPC1OSC\x9c",
    "\x1b[6nTOPDSR",
    "\x1b[?1049lTOPALT",
    "\x1bPTOPDCS\x1b\\",
    "\x1b[38;5;196;48;2;1;2;3mTOPSGR",
    "\x1b[cTOPDA",
};
// Beyond the tenth line and behind the end-of-file byte: never read, never shown.
const std::vector<std::string> UnreadPayloads = {
    "\x1b]52;c;RUxFVkVOVEg=\x07"
    "ELEVENTH",
    "\x1b]0;AFTEREOF\x07",
};
// Bell-terminated ones, as question texts (the console beeps for the bell and shows no glyph).
const std::vector<std::string> QuestionPayloads = {
    "\x1b[2JDATCLEAR",
    "\x1b]0;DATTITLE\x07",
    "\x1b]52;c;REFUQQ==\x07",
    "\x9b"
    "6nDATC1",
    "\x1b[5nDATDSR",
};

// Bytes the ranking's line rules give a meaning of their own (CR ends a line, 26 ends the file)
// or the console acts on (bell, backspace, line feed, carriage return).
bool IsConsoleControl(unsigned char byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

// Ten ranking lines holding every byte but the five above, a payload at the head of each.
std::vector<std::string> HostileRankingLines() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (!IsConsoleControl(static_cast<unsigned char>(b)) && b != 26) {
            bytes += static_cast<char>(b);
        }
    }
    std::vector<std::string> lines;
    std::size_t chunk = (bytes.size() + 9) / 10;
    for (std::size_t i = 0; i < 10; ++i) {
        lines.push_back(RankingPayloads[i] + bytes.substr(i * chunk, chunk));
    }
    return lines;
}

std::string HostileRankingFile() {
    std::string file = RankingBytes(HostileRankingLines());
    file += UnreadPayloads[0] + "\r\n";
    file += "\x1a" + UnreadPayloads[1] + "\r\n";
    return file;
}

// A question whose texts hold the payloads and then the bytes from..to (console controls left
// out), and whose last answer ends in the console controls, which move the cursor and show nothing.
QuestionSource HostileQuestion(int from, int to) {
    std::string bytes;
    for (int b = from; b <= to; ++b) {
        if (!IsConsoleControl(static_cast<unsigned char>(b))) {
            bytes += static_cast<char>(b);
        }
    }
    std::string stream;
    for (const std::string& payload : QuestionPayloads) {
        stream += payload;
    }
    stream += bytes;
    // Question lines of 60, left answers of 30, right answers of 28 (29 or more would wrap).
    const std::size_t sizes[6] = {60, 60, 30, 28, 30, 24};
    std::string fields[6];
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        fields[i] = stream.substr(std::min(at, stream.size()), sizes[i]);
        at += sizes[i];
    }
    EXPECT_LE(stream.size(), at) << "the bytes do not fit one record";
    // The first byte of a question line is a display marker: keep it an ordinary glyph.
    for (int i = 0; i < 2; ++i) {
        if (!fields[i].empty() && (fields[i][0] == '\\' || fields[i][0] == ';')) {
            fields[i][0] = 'X';
        }
    }
    fields[5] += "\b\r\n\a";
    QuestionSource question;
    question.Line1 = fields[0];
    question.Line2 = fields[1];
    for (int i = 0; i < 4; ++i) {
        question.Answers[i] = fields[2 + i];
    }
    question.Right = '1';
    return question;
}

// Compares the glyphs from column onward with the bytes as the console shows them: each as its
// code page 437 glyph, the bell as nothing (it beeps), other console controls as nothing either
// (they only move the cursor, and stand last in a text here).
void ExpectGlyphs(const PtyTerminal& terminal, int column, int row, std::string_view bytes,
                  const std::string& what) {
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (IsConsoleControl(byte)) {
            continue;
        }
        char32_t shown = terminal.CellAt(column, row).Char;
        ASSERT_EQ(static_cast<std::uint32_t>(shown),
                  static_cast<std::uint32_t>(Cp437ToUnicode[byte]))
            << what << ": byte " << static_cast<int>(byte) << " at column " << column << " row "
            << row << "\n"
            << terminal.Dump();
        ++column;
    }
}

// Walks the raw output: valid UTF-8 without C1 controls (or 7-bit only when the terminal is not
// UTF-8), C0 controls only those curses uses to move and end lines, and no escape sequence of a
// kind the game never sends (strings, reports, title and clipboard). The one string the game does
// send, the cursor colour from the terminal description and its reset, is fixed and skipped.
void ExpectNoForeignSequences(const std::string& output, bool utf8) {
    constexpr std::string_view CursorColourStrings[] = {"\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07"};
    for (std::size_t i = 0; i < output.size(); ++i) {
        bool skipped = false;
        for (std::string_view fixed : CursorColourStrings) {
            if (std::string_view(output).substr(i).starts_with(fixed)) {
                i += fixed.size() - 1;
                skipped = true;
            }
        }
        if (skipped) {
            continue;
        }
        auto byte = static_cast<unsigned char>(output[i]);
        if (byte >= 0x80) {
            ASSERT_TRUE(utf8) << "8-bit byte " << static_cast<int>(byte) << " at " << i;
            int follow = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC2 ? 1 : -1;
            ASSERT_GT(follow, 0) << "invalid UTF-8 lead byte " << static_cast<int>(byte) << " at "
                                 << i;
            ASSERT_LE(i + static_cast<std::size_t>(follow), output.size() - 1);
            char32_t code = byte & (0x3F >> follow);
            for (int k = 1; k <= follow; ++k) {
                auto next = static_cast<unsigned char>(output[i + static_cast<std::size_t>(k)]);
                ASSERT_EQ(next & 0xC0, 0x80) << "invalid UTF-8 at " << i;
                code = (code << 6) | (next & 0x3F);
            }
            ASSERT_FALSE(code >= 0x80 && code <= 0x9F)
                << "C1 control U+" << std::hex << static_cast<int>(code) << " at " << i;
            i += static_cast<std::size_t>(follow);
            continue;
        }
        if (byte == 0x1B) {
            ASSERT_LT(i + 1, output.size());
            char kind = output[i + 1];
            ASSERT_TRUE(kind != ']' && kind != 'P' && kind != '_' && kind != '^' && kind != 'X')
                << "a terminal string (ESC " << kind << ") at " << i;
            if (kind == '[') {
                std::size_t end = i + 2;
                while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7E)) {
                    ++end;
                }
                ASSERT_LT(end, output.size());
                char final = output[end];
                ASSERT_TRUE(final != 'n' && final != 'c') << "a report request at " << i;
                std::string sequence = output.substr(i, end - i + 1);
                if (final == 't') {
                    // Only the title stack push and pop that curses sends with the alternate
                    // screen.
                    ASSERT_TRUE(sequence == "\x1b[22;0;0t" || sequence == "\x1b[23;0;0t")
                        << "window operation at " << i;
                }
            }
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            ASSERT_TRUE(byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t')
                << "control byte " << static_cast<int>(byte) << " at " << i;
        }
    }
}

void ExpectNoPayloadSent(const std::string& output) {
    std::vector<std::string> all = RankingPayloads;
    all.insert(all.end(), UnreadPayloads.begin(), UnreadPayloads.end());
    all.insert(all.end(), QuestionPayloads.begin(), QuestionPayloads.end());
    for (const std::string& payload : all) {
        EXPECT_EQ(output.find(payload), std::string::npos)
            << "sent verbatim: " << payload.substr(1);
    }
    for (std::string_view marker : {"ELEVENTH", "AFTEREOF"}) {
        EXPECT_EQ(output.find(marker), std::string::npos) << marker << " was read";
    }
}

struct HostileRun {
    TempFolder Folder;
    std::unique_ptr<PtyTerminal> Terminal;

    HostileRun(int from, int to, const std::string& lang) {
        Folder.Write("VORLAX.DAT", RecordBytes(HostileQuestion(from, to)));
        Folder.Write("VORLAX.TOP", HostileRankingFile());
        PtyOptions options = InFolder(Folder.Path());
        options.Lang = lang;
        Terminal = std::make_unique<PtyTerminal>(std::vector<std::string>{GameBinary}, options);
    }
};

TEST(ReliabilityHostileFilesTest, EveryByteOfBothFilesShowsAsItsGlyph) {
    const struct { int From, To; } ranges[] = {{0, 127}, {128, 255}};
    for (const auto& range : ranges) {
        SCOPED_TRACE("question bytes " + std::to_string(range.From) + " to " +
                     std::to_string(range.To));
        HostileRun run(range.From, range.To, "C.UTF-8");
        PtyTerminal& terminal = *run.Terminal;
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();

        // The banner is still there: nothing cleared the screen.
        EXPECT_EQ(terminal.Row(2), "     ║           >>>>>>> VORLAX <<<<<<<            ║");
        std::vector<std::string> lines = HostileRankingLines();
        for (int i = 0; i < 10; ++i) {
            ExpectGlyphs(terminal, 6, 13 + i, lines[static_cast<std::size_t>(i)],
                         "ranking line " + std::to_string(i + 1));
        }
        EXPECT_EQ(terminal.Row(24), "       Press any key to start game or <Q>uit");

        terminal.Send(" ");
        ASSERT_TRUE(terminal.WaitForText(AnswerPrompt)) << terminal.Dump();
        QuestionSource question = HostileQuestion(range.From, range.To);
        ExpectGlyphs(terminal, 6, 15, question.Line1, "question line 1");
        ExpectGlyphs(terminal, 6, 16, question.Line2, "question line 2");
        ExpectGlyphs(terminal, 6, 18, "<1> " + question.Answers[0], "answer 1");
        ExpectGlyphs(terminal, 42, 18, "<2> " + question.Answers[1], "answer 2");
        ExpectGlyphs(terminal, 6, 19, "<3> " + question.Answers[2], "answer 3");
        ExpectGlyphs(terminal, 42, 19, "<4> " + question.Answers[3], "answer 4");
        EXPECT_EQ(terminal.Row(21), "             Enter Answer: [1 2 3 4 <Q>uit to DOS]?");

        QuitAndExpectOrderlyEnd(terminal, "after the hostile files");
        ExpectNoPayloadSent(terminal.Output());
        ExpectNoForeignSequences(terminal.Output(), true);
    }
}

TEST(ReliabilityHostileFilesTest, WithoutUtf8NoEightBitByteReachesTheTerminal) {
    // A terminal that is not UTF-8 would take byte 0x9B as a control sequence introducer.
    HostileRun run(128, 255, "C");
    PtyTerminal& terminal = *run.Terminal;
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText(AnswerPrompt)) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "after the hostile files");
    ExpectNoPayloadSent(terminal.Output());
    ExpectNoForeignSequences(terminal.Output(), false);
}

}  // namespace
