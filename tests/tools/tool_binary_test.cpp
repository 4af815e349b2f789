// The installed program as a user runs it: exit statuses, messages, files left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/question_bytes.h"
#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

const char* const GoodSource =
    "[[question]]\n"
    "text = [\"What is the chemical symbol for gold?\"]\n"
    "answers = [\"Ag\", \"Au\", \"Gd\", \"Go\"]\n"
    "right = 2\n"
    "\n"
    "[[question]]\n"
    "text = [\"Which planet of the solar system has the\", \"shortest year?\"]\n"
    "answers = [\"Venus\", \"Mars\", \"Mercury\", \"Earth\"]\n"
    "right = 3\n";

std::string GoodBytes() {
    return RecordBytes(
               {"What is the chemical symbol for gold?", "\\", {"Ag", "Au", "Gd", "Go"}, '2'}) +
           RecordBytes({"Which planet of the solar system has the",
                        "shortest year?",
                        {"Venus", "Mars", "Mercury", "Earth"},
                        '3'});
}

TEST(ToolBinary, BuildWritesTheRecordsOfAllSourcesInOrder) {
    TempFolder folder;
    folder.Write("a.toml", GoodSource);
    std::string first(GoodSource);
    folder.Write("b.toml", first.substr(0, first.find("\n\n") + 1));
    EXPECT_EQ(RunTool("build a.toml b.toml -o Q.DAT"), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("Q.DAT"), GoodBytes() + GoodBytes().substr(0, 247));
    EXPECT_EQ(folder.Read("err.txt"), "");
    EXPECT_EQ(std::filesystem::status(folder.Path() + "/Q.DAT").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
    // The first question of a.toml came again from b.toml.
    EXPECT_EQ(RunTool("check Q.DAT"), 2);
    EXPECT_EQ(
        folder.Read("out.txt"),
        "Q.DAT: record 3: warning: the same question as Q.DAT record 1: \"What is the chemical "
        "symbol for gold?\"\n"
        "Q.DAT: record 3: warning: the same four answers as Q.DAT record 1: \"Ag\", \"Au\", "
        "\"Gd\", \"Go\"\n"
        "Q.DAT: 3 records, 0 errors, 2 warnings\n");
    EXPECT_EQ(RunTool("build a.toml -o A.DAT"), 0) << folder.Read("err.txt");
    EXPECT_EQ(RunTool("check A.DAT"), 0);
    EXPECT_EQ(folder.Read("out.txt"), "A.DAT: 2 records, no problems\n");
}

TEST(ToolBinary, FailedBuildWritesNothingAndKeepsTheOldFile) {
    TempFolder folder;
    folder.Write("good.toml", GoodSource);
    folder.Write("bad.toml",
                 "[[question]]\ntext = [\"Too many answers\"]\n"
                 "answers = [\"A\", \"B\", \"C\", \"D\", \"E\"]\nright = 7\n");
    EXPECT_EQ(RunTool("build good.toml bad.toml -o NEW.DAT"), 1);
    EXPECT_EQ(folder.Read("err.txt"),
              "bad.toml:3: \"answers\" has 5 answers; a question has exactly four\n"
              "bad.toml:4: \"right\" is 7; it must be the number 1 to 4 of the right answer\n"
              "vorlax-questions: nothing written\n");
    EXPECT_FALSE(folder.Exists("NEW.DAT"));

    folder.Write("OLD.DAT", "old bytes");
    EXPECT_EQ(RunTool("build bad.toml -o OLD.DAT"), 1);
    EXPECT_EQ(folder.Read("OLD.DAT"), "old bytes");
    EXPECT_EQ(RunTool("build missing.toml good.toml -o OLD.DAT"), 1);
    EXPECT_NE(folder.Read("err.txt").find("missing.toml: cannot open: No such file or directory"),
              std::string::npos);
    EXPECT_EQ(folder.Read("OLD.DAT"), "old bytes");
    EXPECT_EQ(FilesIn(folder.Path()),
              (std::set<std::string>{"good.toml", "bad.toml", "OLD.DAT", "out.txt", "err.txt"}));

    EXPECT_EQ(RunTool("build good.toml -o OLD.DAT"), 0);
    EXPECT_EQ(folder.Read("OLD.DAT"), GoodBytes());
    EXPECT_EQ(FilesIn(folder.Path()),
              (std::set<std::string>{"good.toml", "bad.toml", "OLD.DAT", "out.txt", "err.txt"}));
}

TEST(ToolBinary, OutputThatCannotBeWrittenIsReported) {
    TempFolder folder;
    folder.Write("good.toml", GoodSource);
    std::filesystem::create_directory(folder.Path() + "/sub");
    EXPECT_EQ(RunTool("build good.toml -o sub"), 1);
    EXPECT_EQ(folder.Read("err.txt"), "sub: is a folder, not a file\n");
    EXPECT_EQ(RunTool("build good.toml -o nowhere/Q.DAT"), 1);
    EXPECT_NE(folder.Read("err.txt").find("nowhere/Q.DAT: cannot create a temporary file"),
              std::string::npos)
        << folder.Read("err.txt");
}

TEST(ToolBinary, OutputThroughLinksAndDevicesReachesItsTarget) {
    TempFolder folder;
    namespace fs = std::filesystem;
    folder.Write("good.toml", GoodSource);
    folder.Write("real.DAT", "old");
    fs::permissions(folder.Path() + "/real.DAT", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.DAT", folder.Path() + "/link.DAT");
    EXPECT_EQ(RunTool("build good.toml -o link.DAT"), 0) << folder.Read("err.txt");
    EXPECT_TRUE(fs::is_symlink(folder.Path() + "/link.DAT"));
    EXPECT_EQ(folder.Read("real.DAT"), GoodBytes());
    EXPECT_EQ(fs::status(folder.Path() + "/real.DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // A pipe (like a device) is written into, never replaced by a file.
    ASSERT_EQ(::mkfifo((folder.Path() + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(Shell("timeout 10 cat pipe >got.dat & " + QuotedTool() +
                    " build good.toml -o pipe 2>err.txt; status=$?; wait; exit $status"),
              0)
        << folder.Read("err.txt");
    EXPECT_TRUE(fs::is_fifo(folder.Path() + "/pipe"));
    EXPECT_EQ(folder.Read("got.dat"), GoodBytes());
}

TEST(ToolBinary, StandardInputAndOutput) {
    TempFolder folder;
    folder.Write("good.toml", GoodSource);
    EXPECT_EQ(RunTool("build - -o - <good.toml"), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("out.txt"), GoodBytes());

    folder.Write("bad.toml", "[[question]]\ntext = [\"\\u20ac\"]\n");
    EXPECT_EQ(RunTool("build - -o - <bad.toml"), 1);
    EXPECT_EQ(folder.Read("out.txt"), "");
    EXPECT_NE(folder.Read("err.txt").find("<stdin>:2: question line 1: \"\u20AC\" (U+20AC) has no "
                                          "code page 437 character"),
              std::string::npos)
        << folder.Read("err.txt");

    folder.Write("Q.DAT", GoodBytes());
    EXPECT_EQ(RunTool("dump - <Q.DAT"), 0);
    std::string dump = folder.Read("out.txt");
    EXPECT_EQ(dump.rfind("# VORLAX questions dumped from <stdin>: 2 records\n", 0), 0u) << dump;
    folder.Write("dump.toml", dump);
    EXPECT_EQ(RunTool("build dump.toml -o AGAIN.DAT"), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("AGAIN.DAT"), GoodBytes());

    // Through a pipe as well as from a file.
    EXPECT_EQ(Shell("cat Q.DAT | " + QuotedTool() + " check - >out.txt 2>err.txt"), 0)
        << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("out.txt"), "<stdin>: 2 records, no problems\n");
    EXPECT_EQ(Shell("cat Q.DAT | " + QuotedTool() + " dump - >out.txt 2>err.txt"), 0)
        << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("out.txt"), dump);
}

TEST(ToolBinary, BadInputGivesAMessageAndAFailingStatus) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/dir");
    folder.Write("empty.dat", "");
    std::string junk;
    for (int i = 0; i < 1000; ++i) {
        junk += static_cast<char>((i * 97 + 13) % 256);
    }
    folder.Write("junk.dat", junk);
    folder.Write("junk.toml", junk);
    struct Case {
        std::string Arguments;
        int Status;
        std::string Error;  // a substring of standard error
    };
    const Case cases[] = {
        {"dump missing.dat", 1, "missing.dat: cannot open: No such file or directory"},
        {"check missing.dat", 1, "missing.dat: cannot open: No such file or directory"},
        {"dump dir", 1, "dir: is a folder, not a file"},
        {"check dir", 1, "dir: is a folder, not a file"},
        {"build dir -o Q.DAT", 1, "dir: is a folder, not a file"},
        {"dump empty.dat", 1, "empty.dat: no records (0 bytes, less than one 247-byte record)"},
        {"dump junk.toml", 1,
         "junk.toml: is a question source, not a question file; dump prints a question file as "
         "source (build makes one from it)"},
        {"build junk.toml -o Q.DAT", 1, "junk.toml:"},
        {"build empty.dat -o Q.DAT", 1, "empty.dat:1: no questions"},
        {"check junk.dat", 1, ""},
        {"", 64, "A subcommand is required"},
        {"build -o Q.DAT", 64, "SOURCE is required"},
        {"check", 64, "FILE is required"},
        {"frobnicate", 64, ""},
        {"build junk.toml -o ''", 64, "--output: an empty file name"},
        {"build '' -o Q.DAT", 64, "SOURCE: an empty file name"},
        {"dump ''", 64, "FILE: an empty file name"},
        {"check junk.dat ''", 64, "FILE: an empty file name"},
        {"import '' -o Q.DAT", 64, "FILE: an empty file name"},
        {"import junk.csv -o ''", 64, "--output: an empty file name"},
        {"index '' -o Q.DAT", 64, "SOURCE: an empty file name"},
        {"index junk.toml -o ''", 64, "--output: an empty file name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool(c.Arguments), c.Status) << c.Arguments;
        EXPECT_NE(folder.Read("err.txt").find(c.Error), std::string::npos)
            << c.Arguments << "\nstderr: " << folder.Read("err.txt");
        EXPECT_FALSE(folder.Exists("Q.DAT")) << c.Arguments;
    }
    EXPECT_EQ(RunTool("check empty.dat"), 1);
    EXPECT_EQ(
        folder.Read("out.txt"),
        "empty.dat: error: no records (a question file holds 247-byte records; the game stops "
        "with error 100 at the first question)\nempty.dat: 0 records, 1 error, 0 warnings\n");
    // Junk still dumps as valid source: building it is refused only for its right answers.
    EXPECT_EQ(RunTool("dump junk.dat"), 0);
    folder.Write("junk-dump.toml", folder.Read("out.txt"));
    EXPECT_EQ(RunTool("build junk-dump.toml -o Q.DAT"), 1);
    std::string errors = folder.Read("err.txt");
    EXPECT_NE(errors.find("\"right\" is 0"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Error while parsing"), std::string::npos) << errors;
}

TEST(ToolBinary, CheckTellsWarningsFromErrors) {
    TempFolder folder;
    std::string warned = GoodBytes();
    warned[2] = '\x01';
    folder.Write("W.DAT", warned);
    EXPECT_EQ(RunTool("check W.DAT"), 2);
    EXPECT_EQ(folder.Read("out.txt"),
              "W.DAT: record 1: warning: question line 1: control bytes show as glyphs: 0x01 at "
              "character 2 (\u263A)\nW.DAT: 2 records, 0 errors, 1 warning\n");
    warned[246] = '9';
    folder.Write("E.DAT", warned);
    EXPECT_EQ(RunTool("check E.DAT"), 1);
}

TEST(ToolBinary, CheckReadsSourcesAndFindsQuestionsGivenTwiceAcrossAllFiles) {
    TempFolder folder;
    folder.Write("a.toml", GoodSource);
    folder.Write("b.toml",
                 "# Geography\n"
                 "[[question]]\n"
                 "text = [\"Which planet of the solar system\", \"has the shortest year?\"]\n"
                 "answers = [\"Mercury\", \"Venus\", \"Earth\", \"Mars\"]\n"
                 "right = 1\n"
                 "\n"
                 "[[question]]\n"
                 "text = [\"Which is the largest ocean?\"]\n"
                 "answers = [\"Atlantic\", \"Indian\", \"Pacific\", \"Arctic\"]\n"
                 "right = 3\n"
                 "\n"
                 "[[question]]\n"
                 "text = [\"Which ocean lies between Africa and Australia?\"]\n"
                 "answers = [\"Atlantic\", \"Indian\", \"Pacific\", \"Arctic\"]\n"
                 "right = 2\n");
    EXPECT_EQ(RunTool("check a.toml b.toml"), 2) << folder.Read("err.txt");
    EXPECT_EQ(
        folder.Read("out.txt"),
        "a.toml: 2 questions, no problems\n"
        "b.toml:2: warning: the same question as a.toml:6: \"Which planet of the solar system "
        "has the shortest year?\"\n"
        "b.toml:2: warning: the same four answers as a.toml:6: \"Mercury\", \"Venus\", "
        "\"Earth\", \"Mars\"\n"
        "b.toml:12: warning: the same four answers as b.toml:7: \"Atlantic\", \"Indian\", "
        "\"Pacific\", \"Arctic\"\n"
        "b.toml: 3 questions, 0 errors, 3 warnings\n");
    EXPECT_EQ(folder.Read("err.txt"), "");

    // A built file and sources together; each file is summed up on its own.
    EXPECT_EQ(RunTool("build a.toml -o A.DAT"), 0);
    EXPECT_EQ(RunTool("check A.DAT a.toml"), 2);
    EXPECT_EQ(
        folder.Read("out.txt"),
        "A.DAT: 2 records, no problems\n"
        "a.toml:1: warning: the same question as A.DAT record 1: \"What is the chemical symbol "
        "for gold?\"\n"
        "a.toml:1: warning: the same four answers as A.DAT record 1: \"Ag\", \"Au\", \"Gd\", "
        "\"Go\"\n"
        "a.toml:6: warning: the same question as A.DAT record 2: \"Which planet of the solar "
        "system has the shortest year?\"\n"
        "a.toml:6: warning: the same four answers as A.DAT record 2: \"Venus\", \"Mars\", "
        "\"Mercury\", \"Earth\"\n"
        "a.toml: 2 questions, 0 errors, 4 warnings\n");

    // Errors in one file, an unreadable other: status 1, and the rest is still checked.
    folder.Write("bad.toml", "[[question]]\ntext = [\"Q\"]\nanswers = [\"a\"]\nright = 1\n");
    EXPECT_EQ(RunTool("check bad.toml missing.toml a.toml"), 1);
    EXPECT_EQ(folder.Read("out.txt"),
              "bad.toml:3: error: \"answers\" has 1 answers; a question has exactly four\n"
              "bad.toml: 0 questions, 1 error, 0 warnings\n"
              "a.toml: 2 questions, no problems\n");
    EXPECT_EQ(folder.Read("err.txt"), "missing.toml: cannot open: No such file or directory\n");
}

TEST(ToolBinary, VersionAndHelp) {
    TempFolder folder;
    EXPECT_EQ(RunTool("--version"), 0);
    EXPECT_EQ(folder.Read("out.txt").rfind("vorlax-questions ", 0), 0u) << folder.Read("out.txt");
    EXPECT_EQ(RunTool("--help"), 0);
    std::string help = folder.Read("out.txt");
    for (const char* word : {"build", "dump", "check", "Exit status"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word << "\n" << help;
    }
}

}  // namespace
