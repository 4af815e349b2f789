// dump, then build: the game shows and judges the rebuilt file as it did the original.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "game/show_question.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/question_dump.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"

namespace {

// The bytes that building a dump of fileBytes gives; fails the test when the dump is refused.
std::string Rebuilt(const std::string& fileBytes) {
    std::string dump = DumpQuestionFile(fileBytes, "OLD.DAT");
    SourceResult result = ParseQuestionSource(dump);
    for (const SourceMessage& message : result.Errors) {
        ADD_FAILURE() << FormatSourceMessage("dump", message) << "\ndump:\n" << dump;
    }
    return RecordsToBytes(result.Records);
}

// A record's field as raw bytes: any length byte, any character bytes.
void SetField(std::string& record, std::size_t offset, std::size_t capacity, std::uint8_t length,
              std::string_view chars) {
    record[offset] = static_cast<char>(length);
    std::string field(chars.substr(0, capacity));
    field.resize(capacity, '\0');
    record.replace(offset + 1, capacity, field);
}

constexpr std::size_t FieldOffsets[6] = {0, 61, 122, 153, 184, 215};
constexpr std::size_t FieldCapacities[6] = {60, 60, 30, 30, 30, 30};

class DumpRoundTrip : public ConsoleTest {
  protected:
    // What the player sees of a record: its question lines by their markers, then its answers,
    // as glyphs (bytes of the same glyph look the same).
    std::u32string Shown(const QuestionRecord& record) {
        SetWindow(1, 1, 80, 25);
        ClearWindow();
        WriteQuestionLine(record.QuestionLine1);
        WriteQuestionLine(record.QuestionLine2);
        for (int number = 1; number <= 4; ++number) {
            WriteLine(AnswerText(record, number).View());
        }
        std::u32string screen;
        for (int row = 1; row <= 7; ++row) {
            for (char ch : Row(row)) {
                screen += Cp437ToUnicode[static_cast<std::uint8_t>(ch)];
            }
            screen += U'\n';
        }
        screen += U"cursor row " + std::u32string(1, static_cast<char32_t>('0' + CursorRow()));
        return screen;
    }

    void ExpectShownAndJudgedAlike(const std::string& original, const std::string& rebuilt,
                                   const std::string& label) {
        ASSERT_EQ(rebuilt.size(), original.size()) << label;
        for (std::int64_t n = 0; n < WholeRecordCount(original); ++n) {
            QuestionRecord before = RecordAt(original, n);
            QuestionRecord after = RecordAt(rebuilt, n);
            EXPECT_TRUE(Shown(before) == Shown(after)) << label << ", record " << n + 1;
            EXPECT_EQ(before.CorrectAnswer, after.CorrectAnswer) << label << ", record " << n + 1;
        }
    }
};

TEST_F(DumpRoundTrip, RecordsMadeByBuildComeBackByteForByte) {
    std::string sixty(60, 'w');
    std::string thirty(30, 'a');
    std::string file =
        RecordBytes({"One line", "\\", {"A", "B", "C", "D"}, '1'}) +
        RecordBytes({sixty, sixty, {thirty, thirty, thirty, thirty}, '2'}) +
        RecordBytes({"\\", "Second only", {";", "\\", "", "\"quoted\""}, '3'}) +
        RecordBytes({";", "", {"back\\slash", "semi;colon", " ", "x"}, '4'}) +
        RecordBytes({"", ";", {"\x82t\x82", "\xC9\xCD\xBB", "\xAB", "\xE3r\xFD"}, '2'}) +
        RecordBytes({"\\", "\\", {"1", "2", "3", "4"}, '1'});
    EXPECT_EQ(Rebuilt(file), file);
}

// Every byte but the four that act on the game's screen (see
// ActingBytesDumpWithANoteAndAreRefused).
TEST_F(DumpRoundTrip, EveryByteShownAsItsGlyphInAnswersAndLinesComesBack) {
    std::string file;
    for (int first = 0; first < 256; first += 120) {
        std::string record(QuestionRecordSize, '\0');
        for (int i = 0; i < 4; ++i) {
            std::string chars;
            for (int byte = first + 30 * i; byte < first + 30 * (i + 1) && byte < 256; ++byte) {
                if (!IsActingByte(static_cast<unsigned char>(byte))) {
                    chars += static_cast<char>(byte);
                }
            }
            SetField(record, FieldOffsets[2 + i], 30, static_cast<std::uint8_t>(chars.size()),
                     chars);
        }
        // Lines start with a letter, so that no byte behind it is read as a marker.
        std::string line = "L";
        for (int byte = first; byte < first + 59 && byte < 256; ++byte) {
            if (!IsActingByte(static_cast<unsigned char>(byte))) {
                line += static_cast<char>(byte);
            }
        }
        SetField(record, 0, 60, static_cast<std::uint8_t>(line.size()), line);
        SetField(record, 61, 60, static_cast<std::uint8_t>(line.size()), line);
        record[246] = '3';
        file += record;
    }
    std::string rebuilt = Rebuilt(file);
    ASSERT_EQ(rebuilt.size(), file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Byte 0 inside a text shows as a blank and comes back as a space; nothing else changes.
        char expected = file[i];
        std::size_t inRecord = i % QuestionRecordSize;
        bool lengthOrRight = inRecord == 0 || inRecord == 61 || inRecord == 122 ||
                             inRecord == 153 || inRecord == 184 || inRecord == 215 ||
                             inRecord == 246;
        if (expected == '\0' && !lengthOrRight) {
            std::size_t field = 0;
            while (field + 1 < 6 && FieldOffsets[field + 1] <= inRecord) {
                ++field;
            }
            std::size_t position = inRecord - FieldOffsets[field] - 1;
            std::uint8_t length = static_cast<std::uint8_t>(file[i - position - 1]);
            if (position < length) {
                expected = ' ';
            }
        }
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(rebuilt[i])),
                  static_cast<int>(static_cast<std::uint8_t>(expected)))
            << "record " << i / QuestionRecordSize + 1 << ", record byte " << inRecord;
    }
    ExpectShownAndJudgedAlike(file, rebuilt, "all bytes");
}

TEST_F(DumpRoundTrip, FilesMadeElsewhereShowAndJudgeTheSame) {
    struct Case {
        const char* Label;
        int Field;  // 0 to 5
        std::uint8_t Length;
        std::string Chars;
    };
    const Case cases[] = {
        {"line length byte over capacity", 0, 200, std::string(60, 'q')},
        {"line 2 length byte 255", 1, 255, "Second line" + std::string(49, '.')},
        {"answer length byte over capacity", 3, 31, std::string(30, 'b')},
        {"answer length byte 255", 5, 255, "Four"},
        {"empty line with junk first byte", 0, 0, "Junk behind a zero length"},
        {"hidden marker with text behind it", 0, 12, "\\hidden text"},
        {"blank marker with text behind it", 1, 7, ";a blank"},
        {"hidden marker of length 0", 1, 0, "\\"},
        {"blank marker of length 0", 0, 0, ";"},
        {"junk behind the length", 2, 3, "Yesandmorejunk"},
        {"control bytes shown as glyphs", 0, 6,
         "a\x01\x02\x1B\x7F"
         "b"},
        {"byte 0 first in a shown line", 0, 3, std::string("\0ab", 3)},
        {"empty answer", 4, 0, "ignored"},
    };
    for (const Case& c : cases) {
        std::string file =
            RecordBytes({"Line one", "Line two", {"One", "Two", "Three", "Four"}, '2'});
        SetField(file, FieldOffsets[c.Field], FieldCapacities[c.Field], c.Length, c.Chars);
        ExpectShownAndJudgedAlike(file, Rebuilt(file), c.Label);
    }
}

TEST_F(DumpRoundTrip, RecordThatNoKeyCanAnswerIsDumpedWithRightZeroAndRefused) {
    std::string file = RecordBytes({"Fine", "\\", {"A", "B", "C", "D"}, '1'}) +
                       RecordBytes({"Broken", "\\", {"A", "B", "C", "D"}, '5'});
    std::string dump = DumpQuestionFile(file, "OLD.DAT");
    std::string comment =
        "# record 2: right answer byte 0x35 is not 1 to 4; no key can answer it right\nright = 0\n";
    EXPECT_NE(dump.find(comment), std::string::npos) << dump;
    SourceResult result = ParseQuestionSource(dump);
    ASSERT_EQ(result.Errors.size(), 1u) << dump;
    EXPECT_NE(result.Errors[0].Text.find("\"right\" is 0"), std::string::npos);
    // The error points at the line "right = 0" of record 2.
    std::size_t line = 1;
    std::size_t at = dump.find("right = 0");
    for (std::size_t i = 0; i < at; ++i) {
        line += dump[i] == '\n' ? 1 : 0;
    }
    EXPECT_EQ(result.Errors[0].Line, line);
}

TEST_F(DumpRoundTrip, ActingBytesDumpWithANoteAndAreRefused) {
    // A source cannot give them: the dump writes their glyphs, says so, and build refuses it
    // until the text says what it means.
    std::string file = RecordBytes({"Which note\r", "\\", {"A\x07", "B", "C", "D\n\n"}, '1'});
    std::string dump = DumpQuestionFile(file, "OLD.DAT");
    EXPECT_EQ(dump,
              "# VORLAX questions dumped from OLD.DAT: 1 record\n"
              "\n"
              "# record 1: question line 1: \"\u266A\" (byte 0x0D) at character 11 is a carriage "
              "return on the game's screen, not a glyph: the rest of the text is drawn over its "
              "start; build refuses it\n"
              "# record 1: answer 1: \"\u2022\" (byte 0x07) at character 2 is a bell on the game's "
              "screen, not a glyph: it beeps and takes no place; build refuses it\n"
              "# record 1: answer 4: \"\u25D9\" (byte 0x0A) at character 2 and 1 more place is a "
              "line feed on the game's screen, not a glyph: the rest of the text goes a row down; "
              "build refuses it\n"
              "[[question]]\n"
              "text = [\"Which note\u266A\"]\n"
              "answers = [\"A\u2022\", \"B\", \"C\", \"D\u25D9\u25D9\"]\n"
              "right = 1\n");
    SourceResult result = ParseQuestionSource(dump);
    ASSERT_EQ(result.Errors.size(), 3u) << dump;
    EXPECT_EQ(result.Errors[0].Line, 7u);
    EXPECT_EQ(result.Errors[0].Text.rfind("question line 1: \"\u266A\" (byte 0x0D)", 0), 0u);
    EXPECT_EQ(result.Errors[2].Line, 8u);
}

TEST_F(DumpRoundTrip, DumpStartsWithItsSourceAndCountAndNotesAPartialRecord) {
    std::string file = RecordBytes({"Q1", "\\", {"A", "B", "C", "D"}, '1'}) +
                       RecordBytes({"Q2", "\\", {"A", "B", "C", "D"}, '2'}) + "tail";
    std::string dump = DumpQuestionFile(file, "OLD.DAT");
    EXPECT_EQ(dump.rfind("# VORLAX questions dumped from OLD.DAT: 2 records\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n# OLD.DAT ends with 4 bytes of a partial record 3, which the game never "
                        "reads; they are left out\n"),
              std::string::npos)
        << dump;
    EXPECT_EQ(Rebuilt(file), file.substr(0, 2 * QuestionRecordSize));
}

TEST_F(DumpRoundTrip, DumpIsInTheSourceForm) {
    std::string file = RecordBytes({"Which planet of the solar system has the",
                                    "shortest year?",
                                    {"Venus", "Mars", "Mercury", "Earth"},
                                    '3'}) +
                       RecordBytes({"Caf\x82?", "\\", {"\\", ";", "", "\x01"}, '1'});
    EXPECT_EQ(DumpQuestionFile(file, "X.DAT"),
              "# VORLAX questions dumped from X.DAT: 2 records\n"
              "\n"
              "[[question]]\n"
              "text = [\"Which planet of the solar system has the\", \"shortest year?\"]\n"
              "answers = [\"Venus\", \"Mars\", \"Mercury\", \"Earth\"]\n"
              "right = 3\n"
              "\n"
              "[[question]]\n"
              "text = [\"Caf\u00E9?\"]\n"
              "answers = [\"\\\\\", \";\", \"\", \"\u263A\"]\n"
              "right = 1\n");
}

}  // namespace
