// What the tool's messages quote from a file reaches the terminal as text on one line: key names,
// characters, questions and file names with control and invisible characters escaped.

#include <gtest/gtest.h>

#include <string>

#include "support/question_bytes.h"
#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

// The first byte that would act on a terminal: C0 controls but the line end, DEL, and C1
// controls (U+0080 to U+009F, in UTF-8 0xC2 0x80 to 0xC2 0x9F); npos when there is none.
std::size_t FirstControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F ||
            (byte == 0xC2 && i + 1 < text.size() &&
             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            return i;
        }
    }
    return std::string::npos;
}

TEST(ToolMessages, NothingFromASourceReachesTheTerminalAsAControl) {
    TempFolder folder;
    const std::string question =
        "text = [\"Q\"]\nanswers = [\"a\", \"b\", \"c\", \"d\"]\nright = 1\n";
    struct Case {
        const char* Label;
        std::string Source;
        std::string Message;  // one whole line of standard error
    } cases[] = {
        {"a key that sets the title and clears the screen",
         "[[question]]\n\"\\u001b]0;PWNED\\u0007\\u001b[2J\" = 1\n" + question,
         "s.toml:2: unknown key \"\\u001b]0;PWNED\\u0007\\u001b[2J\" in a question (the keys are "
         "text, answers and right)"},
        {"a multi-line string",
         "[[question]]\ntext = [\"\"\"first\nsecond\nthird\"\"\"]\n"
         "answers = [\"a\", \"b\", \"c\", \"d\"]\nright = 1\n",
         "s.toml:2: question line 1: \"\\u000a\" (U+000A) has no code page 437 character"},
        {"a raw C1 control where the parser quotes it",
         "a = 1\xC2\x9B"
         "2J\n",
         "s.toml:1: Error while parsing decimal integer: expected digit, saw '\\u009b'"},
        {"a line separator and a direction override in an answer",
         "[[question]]\ntext = [\"Q\"]\nanswers = [\"a\\u2028b\", \"\\u202e\", \"c\", \"d\"]\n"
         "right = 1\n",
         "s.toml:3: answer 2: \"\\u202e\" (U+202E) has no code page 437 character"},
        {"a table named with escapes", "[\"\\u001b[31m\"]\n",
         "s.toml:1: unknown key \"\\u001b[31m\" (a file's own keys are category and description; "
         "each question is a [[question]] table)"},
    };
    for (const Case& c : cases) {
        folder.Write("s.toml", c.Source);
        for (const char* command : {"build s.toml -o Q.DAT", "check s.toml"}) {
            EXPECT_EQ(RunTool(command), 1) << c.Label << ": " << command;
            std::string shown = std::string(command).rfind("build", 0) == 0
                                    ? folder.Read("err.txt")
                                    : folder.Read("out.txt");
            EXPECT_EQ(FirstControl(shown), std::string::npos) << c.Label << ": " << command;
            EXPECT_EQ(FirstControl(folder.Read("err.txt") + folder.Read("out.txt")),
                      std::string::npos)
                << c.Label;
            std::string expected = c.Message;
            if (std::string(command).rfind("check", 0) == 0) {
                expected.insert(expected.find(": ") + 2, "error: ");
            }
            EXPECT_NE(("\n" + shown).find("\n" + expected + "\n"), std::string::npos)
                << c.Label << ": " << command << "\n"
                << shown;
        }
    }
}

TEST(ToolMessages, QuotedQuestionsAndFileNamesStayOnOneLine) {
    TempFolder folder;
    // A question file holding the same question twice, with a no-break space (byte 0xFF), and
    // control bytes that show as glyphs.
    std::string text = "Twice\xFF\x1B";
    folder.Write("Q.DAT", RecordBytes({text, "\\", {"A", "B", "C", "D"}, '1'}) +
                              RecordBytes({text, "\\", {"E", "F", "G", "H"}, '1'}));
    EXPECT_EQ(RunTool("check Q.DAT"), 2);
    std::string report = folder.Read("out.txt");
    EXPECT_EQ(FirstControl(report), std::string::npos) << report;
    EXPECT_NE(report.find("Q.DAT: record 2: warning: the same question as Q.DAT record 1: "
                          "\"Twice\\u00a0\u2190\"\n"),
              std::string::npos)
        << report;

    // A file name with an escape sequence in it, as a glob in a hostile folder gives it.
    EXPECT_EQ(RunTool("check \"$(printf 'x\\033[2J.DAT')\" \"$(printf 'y\\ny.toml')\""), 1);
    std::string errors = folder.Read("err.txt");
    EXPECT_EQ(FirstControl(errors), std::string::npos) << errors;
    EXPECT_EQ(errors,
              "x\\u001b[2J.DAT: cannot open: No such file or directory\n"
              "y\\u000ay.toml: cannot open: No such file or directory\n");

    // A command-line mistake quoting such a name.
    EXPECT_EQ(RunTool("dump a \"$(printf 'b\\033[2J')\""), 64);
    errors = folder.Read("err.txt");
    EXPECT_EQ(FirstControl(errors), std::string::npos) << errors;
    EXPECT_NE(errors.find("b\\u001b[2J\n"), std::string::npos) << errors;
}

}  // namespace
