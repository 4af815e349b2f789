// The CSV and trivia JSON readers: what each kind of file gives, and how every problem is named.

#include <gtest/gtest.h>

#include <string>

#include "tools/questions/question_import.h"

namespace {

// A question as "line 1 / line 2 = right answer (the wrong ones in order)", so that the text
// shows without depending on where the right answer was placed.
std::string Summary(const ImportedQuestion& question) {
    std::string out;
    for (const std::string& line : question.Lines) {
        out += (out.empty() ? "" : " / ") + line;
    }
    out += " = " + question.Answers[static_cast<std::size_t>(question.Right - 1)] + " (";
    bool first = true;
    for (int i = 1; i <= 4; ++i) {
        if (i != question.Right) {
            out += (first ? "" : ", ") + question.Answers[static_cast<std::size_t>(i - 1)];
            first = false;
        }
    }
    return out + ")";
}

struct Case {
    const char* Label;
    ImportFormat Format;
    std::string Bytes;
    std::string Questions;  // one summary a line
    std::string Messages;   // one a line
};

void Expect(const Case& c) {
    ImportResult result = ImportQuestions("f", c.Bytes, c.Format);
    std::string questions;
    for (const ImportedQuestion& question : result.Questions) {
        questions += Summary(question) + "\n";
    }
    std::string messages;
    for (const ImportMessage& message : result.Messages) {
        messages += message.Text + "\n";
    }
    EXPECT_EQ(questions, c.Questions) << c.Label;
    EXPECT_EQ(messages, c.Messages) << c.Label;
    EXPECT_EQ(result.Failed(), result.Questions.empty()) << c.Label;
}

const std::string Placed = "question,answer1,answer2,answer3,answer4,right\n";
const std::string Open = "question,correct,incorrect1,incorrect2,incorrect3\n";

TEST(ImportCsv, RowsColumnsAndDelimiters) {
    const Case cases[] = {
        {"commas, and right as a number", ImportFormat::Csv, Placed + "Q?,a,b,c,d,3\n",
         "Q? = c (a, b, d)\n", ""},
        {"right as the answer's text", ImportFormat::Csv, Placed + "Q?,a,b,c,d, b \n",
         "Q? = b (a, c, d)\n", ""},
        {"semicolons, the header in any case, spaces around names", ImportFormat::Csv,
         "QUESTION ; Answer1;answer2;ANSWER3;Answer4;Right\r\nQ, really?;a;b;c;d;1\r\n",
         "Q, really? = a (b, c, d)\n", ""},
        {"tabs", ImportFormat::Csv,
         "question\tcorrect\tincorrect1\tincorrect2\tincorrect3\nQ; or not?\ta, b\tc\td\te\n",
         "Q; or not? = a, b (c, d, e)\n", ""},
        {"columns in any order", ImportFormat::Csv,
         "incorrect3,incorrect2,incorrect1,correct,question\nz,y,x,right,Q?\n",
         "Q? = right (x, y, z)\n", ""},
        {"quoted delimiters, doubled quotes and a quoted line end", ImportFormat::Csv,
         Open + "\"Say \"\"hi\"\",\r\nthen go\",\"a,b\",\"c\"\"\",d,e\n",
         "Say \"hi\", / then go = a,b (c\", d, e)\n", ""},
        {"CR alone ends lines", ImportFormat::Csv,
         "question,correct,incorrect1,incorrect2,incorrect3\rQ?,a,b,c,d\r", "Q? = a (b, c, d)\n",
         ""},
        {"no line end at the end, a byte order mark at the start", ImportFormat::Csv,
         "\xEF\xBB\xBF" + Open + "Q?,a,b,c,d", "Q? = a (b, c, d)\n", ""},
        {"empty rows and blank lines are passed over; rows keep the spreadsheet's numbers",
         ImportFormat::Csv, "\r\n" + Open + ",,,,\r\n\r\n  \r\nQ?,a,b,c\r\n", "",
         "f:6: row 6: incorrect3 is empty\n"},
        {"an unknown column is named and left out", ImportFormat::Csv,
         "question,correct,incorrect1,incorrect2,incorrect3,Category\nQ?,a,b,c,d,Science\n",
         "Q? = a (b, c, d)\n", "f:1: warning: columns left out: \"Category\"\n"},
        {"text under no column name is an error", ImportFormat::Csv, Open + "Q?,a,b,c,d,,e\n", "",
         "f:2: row 2: cell 7 holds text, but the header gives its column no name\n"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

TEST(ImportCsv, EveryProblemNamesItsLineAndRow) {
    const Case cases[] = {
        {"a row after a quoted line end: its own line, its spreadsheet row", ImportFormat::Csv,
         Open + "\"Two\nlines\",a,b,c,d\nQ?,a,b,c,\n", "", "f:4: row 3: incorrect3 is empty\n"},
        {"a line end inside a CR LF file's quoted field", ImportFormat::Csv,
         Open + "\"Two\r\nlines\",a,b,c,d\r\n\"Q\",\"a\r\nb\",b,c,d\r\n", "",
         "f:4: row 3: correct holds a line end; an answer is one line\n"},
        {"lengths", ImportFormat::Csv,
         Placed + std::string(125, 'q') + "," + std::string(31, 'a') + ",b,c,d,1\n", "",
         "f:2: row 2: question is 125 characters long and does not fit in two lines of at most "
         "60 (divided at a space)\n"
         "f:2: row 2: answer1 is 31 characters long; at most 30 fit\n"},
        {"right that names nothing, or two answers", ImportFormat::Csv,
         Placed + "Q?,a,b,c,d,5\nQ?,a,a,c,d,a\nQ?,a,b,c,d,\n", "",
         "f:2: row 2: right \"5\" is neither a number 1 to 4 nor the text of an answer\n"
         "f:3: row 3: right \"a\" is the text of answer1 and of answer2; give its number\n"
         "f:4: row 4: right is empty; it is the number 1 to 4 of the right answer, or its text\n"},
        {"right as a number that is also another answer's text", ImportFormat::Csv,
         Placed + "How many?,4,3,2,1,2\n", "How many? = 3 (4, 2, 1)\n",
         "f:2: row 2: warning: right is 2, taken as the number of answer2, though answer3 is "
         "\"2\"\n"},
        {"a stray quote stops the reading", ImportFormat::Csv,
         Open + "Q?,a,b,c,d\nSay \"hi\",a,b,c,d\nQ?,a,b,c,\n", "",
         "f:3: row 3: a stray quote: a field that holds quotes is written in quotes, each quote "
         "in it doubled\n"},
        {"a quote never closed", ImportFormat::Csv, Open + "Q?,a,b,c,d\nQ?,\"a,b,c,d\nmore\n", "",
         "f:3: row 3: the quote that opens a field here is never closed\n"},
        {"characters", ImportFormat::Csv, Open + "Q \u2013 5 \u20ac?,a\u2019,b,c,\u2603\n", "",
         "f:2: row 2: question: \"\u20ac\" (U+20AC) has no code page 437 character\n"
         "f:2: row 2: incorrect3: \"\u2603\" (U+2603) has no code page 437 character\n"
         "f: warning: 2 characters that code page 437 lacks replaced by plain ones (typographic "
         "quotes, dashes, ellipses, no-break spaces)\n"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

TEST(ImportCsv, TheHeaderAndTheEncoding) {
    const std::string saveAs =
        "save the spreadsheet again as UTF-8 CSV (Excel: Save As, \"CSV UTF-8\"; LibreOffice "
        "Calc: Save As, Text CSV, character set \"Unicode (UTF-8)\")";
    const Case cases[] = {
        {"an empty file", ImportFormat::Csv, "", "", "f:1: no header row naming the columns\n"},
        {"only a header", ImportFormat::Csv, Open, "", "f: no questions\n"},
        {"a shape not complete", ImportFormat::Csv, "question,answer1,answer2,right\nQ,a,b,1\n", "",
         "f:1: the header lacks answer3, answer4 (the columns are question, answer1 to answer4 "
         "and right; or question, correct and incorrect1 to incorrect3)\n"},
        {"no question column", ImportFormat::Csv,
         "Frage,correct,incorrect1,incorrect2,incorrect3\n", "",
         "f:1: the header lacks question (the columns are question, answer1 to answer4 and "
         "right; or question, correct and incorrect1 to incorrect3)\n"},
        {"two shapes", ImportFormat::Csv, "question,answer1,correct\n", "",
         "f:1: the header mixes the two shapes of columns (the columns are question, answer1 to "
         "answer4 and right; or question, correct and incorrect1 to incorrect3)\n"},
        {"a column twice", ImportFormat::Csv,
         "question,correct,incorrect1,incorrect2,incorrect3,Question\n", "",
         "f:1: the header names the column \"question\" twice\n"},
        {"Windows-1252", ImportFormat::Csv, Open + "Q?,a,b,c,d\nCaf\xe9?,a,b,c,d\nQ\x92s,a,b,c,d\n",
         "",
         "f:3: not UTF-8: byte 0xE9 (\"\u00e9\" in Windows-1252), and 1 more line; " + saveAs +
             "\n"},
        {"a byte Windows-1252 lacks", ImportFormat::Csv, "\x81", "",
         "f:1: not UTF-8: byte 0x81; " + saveAs + "\n"},
        {"UTF-16 (Excel's Unicode text)", ImportFormat::Csv, std::string("\xFF\xFEq\0", 4), "",
         "f:1: is UTF-16, not UTF-8: " + saveAs + "\n"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

TEST(ImportJson, TriviaDatabaseShapes) {
    const std::string entry =
        R"({"type":"multiple","difficulty":"easy","category":"Science &amp; Nature",)"
        R"("question":"What&#039;s H&#x32;O?","correct_answer":"Water",)"
        R"("incorrect_answers":["Salt","&quot;Air&quot;","Fire"]})";
    const Case cases[] = {
        {"the database's response", ImportFormat::Json,
         R"({"response_code":0,"results":[)" + entry + "]}",
         "What's H2O? = Water (Salt, \"Air\", Fire)\n", ""},
        {"a bare array", ImportFormat::Json, "[" + entry + "]",
         "What's H2O? = Water (Salt, \"Air\", Fire)\n", ""},
        {"a true or false question is left out", ImportFormat::Json,
         R"({"results":[{"type":"boolean","question":"The Sun is a star.","correct_answer":"True","incorrect_answers":["False"]},)" +
             entry + "]}",
         "What's H2O? = Water (Salt, \"Air\", Fire)\n",
         "f: results[0]: warning: left out: \"The Sun is a star.\" has 2 answers (true or "
         "false); the game asks four\n"},
        {"only left-out questions", ImportFormat::Json,
         R"([{"question":"Q","correct_answer":"a","incorrect_answers":["b","c","d","e"]}])", "",
         "f: [0]: warning: left out: \"Q\" has 5 answers; the game asks four\n"
         "f: no questions\n"},
        {"the database sent nothing", ImportFormat::Json, R"({"response_code":5,"results":[]})", "",
         "f: response_code is 5: the trivia database sent no questions (1: not enough for the "
         "query, 2: a bad query, 3 or 4: a session token to renew, 5: too many requests)\n"},
        {"wrong shapes", ImportFormat::Json,
         R"([7, {"question":1,"incorrect_answers":"x"}, {"question":"Q","correct_answer":"a","incorrect_answers":["b",null,"d"]}])",
         "",
         "f: [0]: is a number, not a question (an object with question, correct_answer and "
         "incorrect_answers)\n"
         "f: [1]: \"question\" is a number, not a string\n"
         "f: [1]: has no \"correct_answer\"\n"
         "f: [1]: \"incorrect_answers\" is a string, not an array of strings\n"
         "f: [2]: incorrect_answers[1] is null, not a string\n"},
        {"no results", ImportFormat::Json, R"({"response_code":0})", "",
         "f: has no \"results\" array of questions\n"},
        {"neither object nor array", ImportFormat::Json, "\"questions\"", "",
         "f: is neither an object with \"results\" nor an array of questions\n"},
        {"not JSON, by its line", ImportFormat::Json, "[\n{\"question\": }\n]", "",
         "f:2: not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', "
         "'{', or a literal\n"},
        {"a number too large", ImportFormat::Json, "[1e999]", "",
         "f: not valid JSON: number overflow parsing '1e999'\n"},
        {"not UTF-8", ImportFormat::Json, "[\n\"Caf\xe9\"]", "",
         "f:2: not UTF-8: byte 0xE9 (\"\u00e9\" in Windows-1252); save it again as UTF-8, the "
         "encoding of JSON\n"},
        {"answers named by their fields", ImportFormat::Json,
         R"([{"question":"Q","correct_answer":"","incorrect_answers":["b","c","&euro;"]}])", "",
         "f: [0]: correct_answer is empty\n"
         "f: [0]: incorrect_answers[2]: \"\u20ac\" (U+20AC) has no code page 437 character\n"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

TEST(ImportJson, CategoryAndDifficultyBecomeAComment) {
    ImportResult result = ImportQuestions(
        "f",
        R"([{"category":"Entertainment: Film","difficulty":"hard","question":"Q","correct_answer":"a","incorrect_answers":["b","c","d"]},)"
        R"({"category":"Line\nend","question":"Q","correct_answer":"a","incorrect_answers":["b","c","d"]},)"
        R"({"question":"Q","correct_answer":"a","incorrect_answers":["b","c","d"]}])",
        ImportFormat::Json);
    ASSERT_EQ(result.Questions.size(), 3u);
    EXPECT_EQ(result.Questions[0].Comment, "category: Entertainment: Film; difficulty: hard");
    EXPECT_EQ(result.Questions[2].Comment, "");
    std::string source = ImportedSource("f", result);
    EXPECT_NE(source.find("\n# category: Entertainment: Film; difficulty: hard\n[[question]]\n"),
              std::string::npos)
        << source;
    // A line end in a comment would end it: the rest would be read as TOML.
    EXPECT_NE(source.find("\n# category: Line\\u000Aend\n[[question]]\n"), std::string::npos)
        << source;
}

}  // namespace
