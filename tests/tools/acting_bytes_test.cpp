// The four bytes that the game's screen acts on (bell, backspace, line feed, carriage return):
// build refuses them in a shown text, check reports them as errors in the same words, and every
// other control byte shows as its glyph and is only a warning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/question_check.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"
#include "tools/tool_run.h"

namespace {

struct ActingCase {
    unsigned char Byte;
    const char* Glyph;  // as typed in a source
    const char* Words;  // what the message says the game's screen does with it
};

const ActingCase ActingCases[] = {
    {0x07, "\u2022",
     "(byte 0x07) at character 2 is a bell on the game's screen, not a glyph: it beeps and takes "
     "no place"},
    {0x08, "\u25D8",
     "(byte 0x08) at character 2 is a backspace on the game's screen, not a glyph: the next "
     "character is drawn over the one before"},
    {0x0A, "\u25D9",
     "(byte 0x0A) at character 2 is a line feed on the game's screen, not a glyph: the rest of "
     "the text goes a row down"},
    {0x0D, "\u266A",
     "(byte 0x0D) at character 2 is a carriage return on the game's screen, not a glyph: the rest "
     "of the text is drawn over its start"},
};

// The shown texts of a record, the line of the source that gives each, and its name in messages.
struct FieldCase {
    int Field;  // 0, 1: question lines; 2 to 5: answers
    int SourceLine;
    const char* Name;
};
const FieldCase FieldCases[] = {
    {0, 2, "question line 1"}, {1, 2, "question line 2"}, {2, 3, "answer 1"},
    {3, 3, "answer 2"},        {4, 3, "answer 3"},        {5, 3, "answer 4"},
};

// A question whose field (0 to 5) is "X" + inserted + "Y", every other field plain.
std::string Source(int field, const std::string& inserted) {
    std::string texts[6] = {"Line one", "Line two", "A", "B", "C", "D"};
    texts[field] = "X" + inserted + "Y";
    return "[[question]]\ntext = [\"" + texts[0] + "\", \"" + texts[1] + "\"]\nanswers = [\"" +
           texts[2] + "\", \"" + texts[3] + "\", \"" + texts[4] + "\", \"" + texts[5] +
           "\"]\nright = 1\n";
}

std::string Record(int field, const std::string& inserted) {
    QuestionSource question{"Line one", "Line two", {"A", "B", "C", "D"}, '1'};
    std::string* texts[6] = {&question.Line1,      &question.Line2,      &question.Answers[0],
                             &question.Answers[1], &question.Answers[2], &question.Answers[3]};
    *texts[field] = "X" + inserted + "Y";
    return RecordBytes(question);
}

std::vector<std::string> ErrorsOf(const std::string& source) {
    std::vector<std::string> errors;
    for (const SourceMessage& message : ParseQuestionSource(source).Errors) {
        errors.push_back(FormatSourceMessage("q.toml", message));
    }
    return errors;
}

std::vector<std::string> CheckLines(const std::string& name, const std::string& fileOrSource) {
    std::vector<std::string> lines;
    QuestionCheck check([&lines](const std::string& line) { lines.push_back(line); });
    if (name.ends_with(".toml")) {
        check.CheckSource(name, fileOrSource);
    } else {
        check.BeginFile(name);
        check.CheckRecord(RecordAt(fileOrSource, 0));
        check.EndFile(0);
    }
    return lines;
}

TEST(ActingBytes, BuildAndCheckNameTheCharacterItsByteWhatTheScreenDoesAndWhere) {
    for (const ActingCase& acting : ActingCases) {
        for (const FieldCase& field : FieldCases) {
            SCOPED_TRACE(std::string(field.Name) + ", byte " + std::to_string(acting.Byte));
            std::string words =
                std::string(field.Name) + ": \"" + acting.Glyph + "\" " + acting.Words;
            std::string source = Source(field.Field, acting.Glyph);
            EXPECT_EQ(ErrorsOf(source),
                      std::vector<std::string>{"q.toml:" + std::to_string(field.SourceLine) + ": " +
                                               words});
            EXPECT_TRUE(ParseQuestionSource(source).Records.empty());
            EXPECT_EQ(CheckLines("q.toml", source),
                      std::vector<std::string>{"q.toml:" + std::to_string(field.SourceLine) +
                                               ": error: " + words});
            std::string record =
                Record(field.Field, std::string(1, static_cast<char>(acting.Byte)));
            EXPECT_EQ(CheckLines("Q.DAT", record),
                      std::vector<std::string>{"Q.DAT: record 1: error: " + words});
        }
    }
}

TEST(ActingBytes, EachKindIsNamedOnceWithItsFirstPlaceAndHowOftenItComesAgain) {
    EXPECT_EQ(ActingBytesIn("a\rb\r\rc\x07"),
              (std::vector<std::string>{
                  "\"\u266A\" (byte 0x0D) at character 2 and 2 more places is a carriage return "
                  "on the game's screen, not a glyph: the rest of the text is drawn over its start",
                  "\"\u2022\" (byte 0x07) at character 7 is a bell on the game's screen, not a "
                  "glyph: it beeps and takes no place"}));
    EXPECT_NE(ActingBytesIn("\n\n")[0].find(") at character 1 and 1 more place is a line feed"),
              std::string::npos);
    EXPECT_TRUE(ActingBytesIn("plain text").empty());
}

TEST(ActingBytes, EveryOtherControlByteShowsAsItsGlyphAndIsOnlyAWarning) {
    for (int byte = 1; byte < 0x80; ++byte) {
        if ((byte >= 0x20 && byte < 0x7F) || IsActingByte(static_cast<unsigned char>(byte))) {
            continue;
        }
        SCOPED_TRACE("byte " + std::to_string(byte));
        std::string glyph = Utf8Of(Cp437ToUnicode[byte]);
        SourceResult built = ParseQuestionSource(Source(3, glyph));
        EXPECT_TRUE(built.Errors.empty());
        ASSERT_EQ(built.Records.size(), 1u);
        EXPECT_EQ(built.Records[0].Answer2.View()[1], static_cast<char>(byte));
        std::vector<std::string> lines = CheckLines("Q.DAT", Record(3, std::string(1, byte)));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Q.DAT: record 1: warning: answer 2: control bytes show as "
                                 "glyphs: ",
                                 0),
                  0u)
            << lines[0];
    }
}

TEST(ActingBytes, TheToolRefusesToBuildAndCheckFailsOnThem) {
    TempFolder folder;
    folder.Write("note.toml", Source(0, "\u266A"));
    EXPECT_EQ(RunTool("build note.toml -o Q.DAT"), 1);
    EXPECT_EQ(folder.Read("err.txt"), "note.toml:2: question line 1: \"\u266A\" " +
                                          std::string(ActingCases[3].Words) +
                                          "\nvorlax-questions: nothing written\n");
    EXPECT_FALSE(folder.Exists("Q.DAT"));
    EXPECT_EQ(RunTool("check note.toml"), 1);

    // Build refuses them from a spreadsheet as from a source, and import does not pass them on.
    folder.Write("note.csv",
                 "question;answer1;answer2;answer3;answer4;right\n"
                 "Which note?;A;B;X\u25D9Y;D;1\n");
    for (const char* command : {"build note.csv -o Q.DAT", "import note.csv -o note-again.toml"}) {
        EXPECT_EQ(RunTool(command), 1) << command;
        EXPECT_EQ(folder.Read("err.txt"), "note.csv:2: row 2: answer3: \"\u25D9\" " +
                                              std::string(ActingCases[2].Words) +
                                              "\nvorlax-questions: nothing written\n")
            << command;
    }
    EXPECT_FALSE(folder.Exists("Q.DAT"));
    EXPECT_FALSE(folder.Exists("note-again.toml"));

    folder.Write("Q.DAT", Record(4, "\x08"));
    EXPECT_EQ(RunTool("check Q.DAT"), 1);
    EXPECT_EQ(folder.Read("out.txt"), "Q.DAT: record 1: error: answer 3: \"\u25D8\" " +
                                          std::string(ActingCases[1].Words) +
                                          "\nQ.DAT: 1 record, 1 error, 0 warnings\n");
}

}  // namespace
