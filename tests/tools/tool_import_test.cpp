// Questions from spreadsheets and trivia files, as a user brings them: import writes the source,
// build reads the same files to the same questions with the same messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/question_bytes.h"
#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

const std::string SaveAsCsv =
    "save the spreadsheet again as UTF-8 CSV (Excel: Save As, \"CSV UTF-8\"; LibreOffice Calc: "
    "Save As, Text CSV, character set \"Unicode (UTF-8)\")";

const std::string Replaced =
    " that code page 437 lacks replaced by plain ones (typographic quotes, dashes, ellipses, "
    "no-break spaces)";

// Excel on a German or French system: a byte order mark, CR LF, semicolons, quotes where a
// field holds a delimiter or a line end, and an empty row.
const std::string ExcelExport =
    "\xEF\xBB\xBFQuestion;Answer1;Answer2;Answer3;Answer4;Right\r\n"
    "Which river flows through Paris?;Loire;Seine;Rh\xC3\xB4ne;Garonne;2\r\n"
    "\"Which craft, in 1969, went to the Moon; and came back?\";Apollo 11;Vostok 1;Sputnik 2;"
    "Soyuz 1;1\r\n"
    "\"Finish the saying:\r\n\"\"Don\xE2\x80\x99t count your chickens\xE2\x80\xA6\"\"\";before "
    "they "
    "hatch;after they hatch;on Sunday;in the dark;before they hatch\r\n"
    ";;;;;\r\n"
    "In which country is the city of Timbuktu, once a centre of Islamic learning, found today?;"
    "Mali;Niger;Chad;Senegal;1\r\n";

// The same sheet saved as plain "CSV" on Windows: Windows-1252.
const std::string Windows1252Export =
    "Question;Answer1;Answer2;Answer3;Answer4;Right\r\n"
    "Which river flows through Paris?;Loire;Seine;Rh\xF4ne;Garonne;2\r\n"
    "\"Finish the saying:\r\n\"\"Don\x92t count your chickens\x85\"\"\";before they hatch;after "
    "they hatch;on Sunday;in the dark;before they hatch\r\n";

// A spreadsheet of the other shape, from a web office: commas and LF, the right answer first.
const std::string SheetsExport =
    "question,correct,incorrect1,incorrect2,incorrect3\n"
    "\"What is 1,000 times 1,000?\",\"1,000,000\",\"100,000\",\"10,000,000\",\"1,000\"\n"
    "Which gas do plants take in from the air?,Carbon dioxide,Oxygen,Nitrogen,Helium\n"
    "How many legs has a spider?,8,6,10,12\n"
    "What is the capital of Australia?,Canberra,Sydney,Melbourne,Perth\n";

std::string TriviaEntry(const std::string& type, const std::string& category,
                        const std::string& question, const std::string& answers) {
    return R"({"type":")" + type + R"(","difficulty":"medium","category":")" + category +
           R"(","question":")" + question + R"(",)" + answers + "}";
}

// As the open trivia database sends it: HTML references in every text, a true or false
// question, a question too long for one line, a typographic apostrophe, and a euro sign.
const std::string TriviaWithEuro =
    R"({"response_code":0,"results":[)" +
    TriviaEntry(
        "multiple", "Entertainment: Film", "Who directed &quot;Am&eacute;lie&quot;?",
        R"("correct_answer":"Jean-Pierre Jeunet","incorrect_answers":["Luc Besson","Fran&ccedil;ois Ozon","Claire Denis"])") +
    "," +
    TriviaEntry("boolean", "Science &amp; Nature", "The Sun is a star.",
                R"("correct_answer":"True","incorrect_answers":["False"])") +
    "," +
    TriviaEntry("multiple", "History",
                "In which year did the Congress of Vienna, which redrew the map of Europe after "
                "Napoleon, open?",
                R"("correct_answer":"1814","incorrect_answers":["1815","1812","1820"])") +
    "," +
    TriviaEntry("multiple", "General Knowledge", "What&#039;s the name of Earth’s satellite?",
                R"("correct_answer":"The Moon","incorrect_answers":["Phobos","Titan","Europa"])") +
    "," +
    TriviaEntry("multiple", "General Knowledge", "Which currency has the sign €?",
                R"("correct_answer":"Euro","incorrect_answers":["Pound","Dollar","Yen"])") +
    "]}\n";

std::string WithoutLastQuestion(const std::string& trivia) {
    std::size_t last = trivia.rfind(",{");
    return trivia.substr(0, last) + "]}\n";
}

struct Case {
    const char* Label;
    const char* FileName;
    std::string Bytes;
    int Status;
    std::string Source;    // the TOML written; none when the import fails
    std::string Messages;  // standard error of import and of build alike
};

std::string NothingWritten(const std::string& messages) {
    return messages + "vorlax-questions: nothing written\n";
}

const Case Cases[] = {
    {"a spreadsheet export", "quiz.csv", ExcelExport, 0,
     "# VORLAX questions imported from quiz.csv: 4 questions\n"
     "\n"
     "[[question]]\n"
     "text = [\"Which river flows through Paris?\"]\n"
     "answers = [\"Loire\", \"Seine\", \"Rhône\", \"Garonne\"]\n"
     "right = 2\n"
     "\n"
     "[[question]]\n"
     "text = [\"Which craft, in 1969, went to the Moon; and came back?\"]\n"
     "answers = [\"Apollo 11\", \"Vostok 1\", \"Sputnik 2\", \"Soyuz 1\"]\n"
     "right = 1\n"
     "\n"
     "[[question]]\n"
     "text = [\"Finish the saying:\", \"\\\"Don't count your chickens...\\\"\"]\n"
     "answers = [\"before they hatch\", \"after they hatch\", \"on Sunday\", \"in the dark\"]\n"
     "right = 1\n"
     "\n"
     "[[question]]\n"
     "text = [\"In which country is the city of Timbuktu, once a centre of\", \"Islamic "
     "learning, found today?\"]\n"
     "answers = [\"Mali\", \"Niger\", \"Chad\", \"Senegal\"]\n"
     "right = 1\n",
     "quiz.csv: warning: 2 characters" + Replaced + "\n"},
    {"a Windows-1252 export", "quiz.csv", Windows1252Export, 1, "",
     NothingWritten("quiz.csv:2: not UTF-8: byte 0xF4 (\"ô\" in Windows-1252), and 1 more line; " +
                    SaveAsCsv + "\n")},
    {"an export of the other shape", "sheet.csv", SheetsExport, 0,
     "# VORLAX questions imported from sheet.csv: 4 questions\n"
     "\n"
     "[[question]]\n"
     "text = [\"What is 1,000 times 1,000?\"]\n"
     "answers = [\"1,000,000\", \"100,000\", \"10,000,000\", \"1,000\"]\n"
     "right = 1\n"
     "\n"
     "[[question]]\n"
     "text = [\"Which gas do plants take in from the air?\"]\n"
     "answers = [\"Oxygen\", \"Nitrogen\", \"Carbon dioxide\", \"Helium\"]\n"
     "right = 3\n"
     "\n"
     "[[question]]\n"
     "text = [\"How many legs has a spider?\"]\n"
     "answers = [\"6\", \"8\", \"10\", \"12\"]\n"
     "right = 2\n"
     "\n"
     "[[question]]\n"
     "text = [\"What is the capital of Australia?\"]\n"
     "answers = [\"Sydney\", \"Melbourne\", \"Perth\", \"Canberra\"]\n"
     "right = 4\n",
     ""},
    {"trivia JSON with a euro sign", "trivia.json", TriviaWithEuro, 1, "",
     NothingWritten("trivia.json: results[1]: warning: left out: \"The Sun is a star.\" has 2 "
                    "answers (true or false); the game asks four\n"
                    "trivia.json: results[4]: question: \"€\" (U+20AC) has no code page 437 "
                    "character\n"
                    "trivia.json: warning: 1 character" +
                    Replaced + "\n")},
    {"trivia JSON", "trivia.json", WithoutLastQuestion(TriviaWithEuro), 0,
     "# VORLAX questions imported from trivia.json: 3 questions\n"
     "\n"
     "# category: Entertainment: Film; difficulty: medium\n"
     "[[question]]\n"
     "text = [\"Who directed \\\"Amélie\\\"?\"]\n"
     "answers = [\"Luc Besson\", \"François Ozon\", \"Claire Denis\", \"Jean-Pierre Jeunet\"]\n"
     "right = 4\n"
     "\n"
     "# category: History; difficulty: medium\n"
     "[[question]]\n"
     "text = [\"In which year did the Congress of Vienna, which redrew the\", \"map of Europe "
     "after Napoleon, open?\"]\n"
     "answers = [\"1815\", \"1812\", \"1814\", \"1820\"]\n"
     "right = 3\n"
     "\n"
     "# category: General Knowledge; difficulty: medium\n"
     "[[question]]\n"
     "text = [\"What's the name of Earth's satellite?\"]\n"
     "answers = [\"Phobos\", \"The Moon\", \"Titan\", \"Europa\"]\n"
     "right = 2\n",
     "trivia.json: results[1]: warning: left out: \"The Sun is a star.\" has 2 answers (true or "
     "false); the game asks four\n"
     "trivia.json: warning: 1 character" +
         Replaced + "\n"},
    {"rows too long for the screen", "long.tsv",
     "question\tcorrect\tincorrect1\tincorrect2\tincorrect3\n"
     "Which of these is the longest river of the whole world, measured from its farthest "
     "source to its mouth in the sea, by most?\tNile\tAmazon\tYangtze\tMississippi\n"
     "Who wrote it?\tJohann Wolfgang von Goethe-Schiller\tHeine\tMann\tRilke\n",
     1, "",
     NothingWritten("long.tsv:2: row 2: question is 123 characters long and does not fit in "
                    "two lines of at most 60 (divided at a space)\n"
                    "long.tsv:3: row 3: correct is 35 characters long; at most 30 fit\n")},
    {"what a message quotes from the file is escaped", "esc.csv",
     "question,correct,incorrect1,incorrect2,incorrect3\n\"\x1B[2J\",a,b,c,d\n", 1, "",
     NothingWritten("esc.csv:2: row 2: question: \"\\u001b\" (U+001B) has no code page 437 "
                    "character\n")},
    {"Excel's Unicode text", "quiz.tsv", std::string("\xFF\xFEq\0u\0", 6), 1, "",
     NothingWritten("quiz.tsv:1: is UTF-16, not UTF-8: " + SaveAsCsv + "\n")},
};

TEST(ToolImport, SpreadsheetAndTriviaFilesBecomeTheSameQuestionsInASourceAndAFile) {
    TempFolder folder;
    for (const Case& c : Cases) {
        folder.Write(c.FileName, c.Bytes);
        std::string name = c.FileName;

        std::remove("out.toml");
        EXPECT_EQ(RunTool("import " + name + " -o out.toml"), c.Status) << c.Label;
        EXPECT_EQ(folder.Read("err.txt"), c.Messages) << c.Label;
        EXPECT_EQ(folder.Read("out.txt"), "") << c.Label;
        EXPECT_EQ(folder.Exists("out.toml"), c.Status == 0) << c.Label;
        if (c.Status == 0) {
            EXPECT_EQ(folder.Read("out.toml"), c.Source) << c.Label;
        }

        std::remove("Q.DAT");
        EXPECT_EQ(RunTool("build " + name + " -o Q.DAT"), c.Status) << c.Label;
        EXPECT_EQ(folder.Read("err.txt"), c.Messages) << c.Label << ": build";
        EXPECT_EQ(folder.Exists("Q.DAT"), c.Status == 0) << c.Label;
        if (c.Status != 0) {
            continue;
        }
        // The source written builds to the very same file, which the game shows without a fault.
        EXPECT_EQ(RunTool("build out.toml -o FROM_SOURCE.DAT"), 0) << c.Label;
        EXPECT_EQ(folder.Read("err.txt"), "") << c.Label;
        EXPECT_EQ(folder.Read("Q.DAT"), folder.Read("FROM_SOURCE.DAT")) << c.Label;
        EXPECT_EQ(RunTool("check Q.DAT"), 0) << c.Label << "\n" << folder.Read("out.txt");
        // The same file again gives the same source: no clock, no random seed.
        EXPECT_EQ(RunTool("import " + name + " -o again.toml"), 0) << c.Label;
        EXPECT_EQ(folder.Read("again.toml"), c.Source) << c.Label;
    }
}

TEST(ToolImport, TheSpreadsheetBuildsToTheRecordsItShows) {
    TempFolder folder;
    folder.Write("quiz.csv", ExcelExport);
    ASSERT_EQ(RunTool("build quiz.csv -o Q.DAT"), 0) << folder.Read("err.txt");
    EXPECT_EQ(
        folder.Read("Q.DAT"),
        RecordBytes({"Which river flows through Paris?",
                     "\\",
                     {"Loire", "Seine", "Rh\x93ne", "Garonne"},  // ô in code page 437
                     '2'}) +
            RecordBytes({"Which craft, in 1969, went to the Moon; and came back?",
                         "\\",
                         {"Apollo 11", "Vostok 1", "Sputnik 2", "Soyuz 1"},
                         '1'}) +
            RecordBytes({"Finish the saying:",
                         "\"Don't count your chickens...\"",
                         {"before they hatch", "after they hatch", "on Sunday", "in the dark"},
                         '1'}) +
            RecordBytes({"In which country is the city of Timbuktu, once a centre of",
                         "Islamic learning, found today?",
                         {"Mali", "Niger", "Chad", "Senegal"},
                         '1'}));
}

TEST(ToolImport, SeveralFilesMakeOneSourceAndMixWithTomlInABuild) {
    TempFolder folder;
    folder.Write("quiz.csv", ExcelExport);
    folder.Write("sheet.csv", SheetsExport);
    folder.Write("trivia", WithoutLastQuestion(TriviaWithEuro));  // told from CSV by its "{"
    ASSERT_EQ(RunTool("import quiz.csv trivia - -o all.toml <sheet.csv"), 0)
        << folder.Read("err.txt");
    std::string all = folder.Read("all.toml");
    EXPECT_EQ(all.find("# VORLAX questions imported from quiz.csv: 4 questions\n"), 0u) << all;
    EXPECT_NE(all.find("\n\n# VORLAX questions imported from trivia: 3 questions\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\n\n# VORLAX questions imported from <stdin>: 4 questions\n"),
              std::string::npos)
        << all;
    ASSERT_EQ(RunTool("build all.toml -o ALL.DAT"), 0) << folder.Read("err.txt");
    ASSERT_EQ(RunTool("import trivia -o trivia.toml"), 0);
    ASSERT_EQ(RunTool("build quiz.csv trivia.toml sheet.csv -o MIXED.DAT"), 0)
        << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("ALL.DAT"), folder.Read("MIXED.DAT"));

    // Any file with errors: nothing at all is written.
    folder.Write("bad.csv", Windows1252Export);
    folder.Write("all.toml", "kept");
    EXPECT_EQ(RunTool("import quiz.csv bad.csv sheet.csv -o all.toml"), 1);
    EXPECT_EQ(folder.Read("all.toml"), "kept");
    EXPECT_EQ(RunTool("build quiz.csv bad.csv -o ALL.DAT"), 1);
    EXPECT_EQ(folder.Read("ALL.DAT"), folder.Read("MIXED.DAT"));
}

TEST(ToolImport, TheOutputFollowsTheToolsRules) {
    TempFolder folder;
    folder.Write("quiz.csv", ExcelExport);
    // Standard output, as a stream.
    ASSERT_EQ(RunTool("import quiz.csv -o -"), 0);
    EXPECT_EQ(folder.Read("out.txt").find("# VORLAX questions imported from quiz.csv"), 0u);
    // Never over an input, by any name.
    EXPECT_EQ(Shell("ln quiz.csv same.toml"), 0);
    EXPECT_EQ(RunTool("import quiz.csv -o same.toml"), 1);
    EXPECT_EQ(folder.Read("err.txt"),
              "vorlax-questions: the output same.toml is the source quiz.csv; nothing written\n");
    EXPECT_EQ(folder.Read("quiz.csv"), ExcelExport);
    // A question source is not imported: build takes it as it is.
    folder.Write("q.toml", "");
    EXPECT_EQ(RunTool("import q.toml -o x.toml"), 1);
    EXPECT_EQ(folder.Read("err.txt"),
              "q.toml: already a question source; build reads it as it is\n"
              "vorlax-questions: nothing written\n");
    EXPECT_EQ(RunTool("import nothing.csv -o x.toml"), 1);
    EXPECT_EQ(folder.Read("err.txt"),
              "nothing.csv: cannot open: No such file or directory\n"
              "vorlax-questions: nothing written\n");
    EXPECT_FALSE(folder.Exists("x.toml"));
    EXPECT_EQ(RunTool("import quiz.csv"), 64);
    EXPECT_EQ(RunTool("import -o x.toml"), 64);
}

TEST(ToolImport, RightAnswersLeftOpenAreSpreadOverThePlaces) {
    TempFolder folder;
    std::string sheet = "question,correct,incorrect1,incorrect2,incorrect3\n";
    for (int i = 1; i <= 42; ++i) {
        std::string n = std::to_string(i);
        sheet += "Question " + n + "?,right " + n + ",wrong a,wrong b,wrong c\n";
    }
    folder.Write("open.csv", sheet);
    ASSERT_EQ(RunTool("import open.csv -o open.toml"), 0) << folder.Read("err.txt");
    std::string source = folder.Read("open.toml");
    int counts[5] = {};
    int run = 0;
    int last = 0;
    for (std::size_t at = source.find("right = "); at != std::string::npos;
         at = source.find("right = ", at + 1)) {
        int place = source[at + 8] - '0';
        ++counts[place];
        run = place == last ? run + 1 : 1;
        last = place;
        EXPECT_LE(run, 3) << source;
    }
    for (int place = 1; place <= 4; ++place) {
        EXPECT_TRUE(counts[place] == 10 || counts[place] == 11) << "place " << place << "\n"
                                                                << source;
    }
}

TEST(ToolImport, HelpFitsEightyColumns) {
    TempFolder folder;
    ASSERT_EQ(RunTool("import --help"), 0);
    std::string help = folder.Read("out.txt");
    EXPECT_NE(help.find("vorlax-questions import"), std::string::npos) << help;
    std::size_t start = 0;
    for (std::size_t end = help.find('\n'); end != std::string::npos;
         start = end + 1, end = help.find('\n', start)) {
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
}

}  // namespace
