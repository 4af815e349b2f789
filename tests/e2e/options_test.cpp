// The game's command line, with and without a terminal: --help, --version, --dir, a mistake, and
// a start with no folder to play in. None of them touches the terminal except a game that plays.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/copies_for_user.h"
#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> PlainEnvironment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                   "HOME=/nonexistent-home"};

struct OptionCase {
    std::vector<std::string> Arguments;
    int Status;
    std::vector<std::string> OnStdout;  // each must appear
    std::vector<std::string> OnStderr;
    bool StdoutEmpty;
    bool StderrEmpty;
};

const OptionCase OptionCases[] = {
    {{"--help"},
     0,
     {"Usage: vorlax [OPTIONS]", "--dir DIR", "--version", "VORLAX.DAT", "VORLAX.TOP",
      "$XDG_DATA_HOME/vorlax", "Started here, it plays in /nonexistent-home/.local/share/vorlax",
      "--category NAME", "--categories"},
     {},
     false,
     true},
    {{"-h"}, 0, {"Usage: vorlax [OPTIONS]"}, {}, false, true},
    {{"--dir", "/nonexistent-games", "--help"},
     0,
     {"Usage: vorlax [OPTIONS]", "Started here, it plays in /nonexistent-games\n"},
     {},
     false,
     true},
    {{"--help", "--dir", "/nonexistent-games"},
     0,
     {"Started here, it plays in /nonexistent-games\n"},
     {},
     false,
     true},
    {{"--version"}, 0, {"VORLAX 1.0\n"}, {}, false, true},
    {{"--bogus"},
     64,
     {},
     {"vorlax: ", "--bogus", "Usage: vorlax [OPTIONS]", "VORLAX.DAT"},
     true,
     false},
    {{"extra"}, 64, {}, {"extra", "Usage: vorlax [OPTIONS]"}, true, false},
    {{"--dir"}, 64, {}, {"--dir", "Usage: vorlax [OPTIONS]"}, true, false},
    {{"--dir", ""}, 64, {}, {"an empty folder name", "Usage: vorlax [OPTIONS]"}, true, false},
    {{"--category"}, 64, {}, {"--category", "Usage: vorlax [OPTIONS]"}, true, false},
    {{"--\x1b]0;title\x07"}, 64, {}, {"--\\x1B]0;title\\x07", "Usage: vorlax"}, true, false},
    {{"--colours", "vga"}, 64, {}, {"--colours", "pc", "terminal", "Usage: vorlax"}, true, false},
};

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += " " + argument;
    }
    return text;
}

TEST(OptionsTest, WithoutATerminal) {
    for (const OptionCase& c : OptionCases) {
        SCOPED_TRACE("vorlax" + Joined(c.Arguments));
        TempFolder folder;
        std::vector<std::string> argv = {VORLAX_BINARY};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        DetachedRun run = RunDetached(argv, PlainEnvironment, folder.Path());
        ASSERT_TRUE(run.Exit.Exited);
        EXPECT_EQ(run.Exit.Status, c.Status);
        for (const std::string& text : c.OnStdout) {
            EXPECT_NE(run.Stdout.find(text), std::string::npos) << text << "\n" << run.Stdout;
        }
        for (const std::string& text : c.OnStderr) {
            EXPECT_NE(run.Stderr.find(text), std::string::npos) << text << "\n" << run.Stderr;
        }
        EXPECT_EQ(run.Stdout.empty(), c.StdoutEmpty) << run.Stdout;
        EXPECT_EQ(run.Stderr.empty(), c.StderrEmpty) << run.Stderr;
        if (c.Arguments[0] == "--version") {
            EXPECT_EQ(run.Stdout, "VORLAX 1.0\n");
        }
        EXPECT_EQ(run.Stderr.find('\x1b'), std::string::npos) << "no control reaches the terminal";
        EXPECT_FALSE(folder.Exists("VORLAX.TOP"));
    }
}

TEST(OptionsTest, InATerminalTheyPrintAndLeaveTheTerminalAlone) {
    for (const OptionCase& c : OptionCases) {
        SCOPED_TRACE("vorlax" + Joined(c.Arguments));
        TempFolder folder;
        std::vector<std::string> argv = {VORLAX_BINARY};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        PtyOptions options;
        options.WorkingDirectory = folder.Path();
        options.Environment = PlainEnvironment;
        PtyTerminal terminal(argv, options);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << terminal.Dump();
        EXPECT_TRUE(exit->Exited);
        EXPECT_EQ(exit->Status, c.Status);
        std::vector<std::string> texts = c.OnStdout;
        texts.insert(texts.end(), c.OnStderr.begin(), c.OnStderr.end());
        for (std::string text : texts) {
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            EXPECT_NE(terminal.Output().find(text), std::string::npos) << text;
        }
        EXPECT_EQ(terminal.Output().find('\x1b'), std::string::npos)
            << "no escape sequence: the terminal is not set up";
        EXPECT_NE(terminal.Modes().c_lflag & ICANON, 0u);
        EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0u);
    }
}

TEST(OptionsTest, TheToolsVersionWithAndWithoutATerminal) {
    TempFolder folder;
    DetachedRun run =
        RunDetached({VORLAX_QUESTIONS_BINARY, "--version"}, PlainEnvironment, folder.Path());
    ASSERT_TRUE(run.Exit.Exited);
    EXPECT_EQ(run.Exit.Status, 0);
    EXPECT_EQ(run.Stdout, "vorlax-questions 1.0\n");
    EXPECT_EQ(run.Stderr, "");

    PtyOptions options;
    options.WorkingDirectory = folder.Path();
    options.Environment = PlainEnvironment;
    PtyTerminal terminal({VORLAX_QUESTIONS_BINARY, "--version"}, options);
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value() && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
    EXPECT_EQ(terminal.Output(), "vorlax-questions 1.0\r\n");

    run = RunDetached({VORLAX_QUESTIONS_BINARY, "--bogus"}, PlainEnvironment, folder.Path());
    EXPECT_EQ(run.Exit.Status, 64);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_NE(run.Stderr, "");
}

TEST(OptionsTest, DirPlaysInThatFolderFromAnywhere) {
    TempFolder games;
    games.Write("VORLAX.DAT", RecordBytes({}));
    TempFolder elsewhere;
    PtyOptions options;
    options.WorkingDirectory = elsewhere.Path();
    options.Environment = {"HOME=" + elsewhere.Path()};
    PtyTerminal terminal({VORLAX_BINARY, "--dir", games.Path()}, options);
    ASSERT_TRUE(terminal.WaitForText("Press any key to start game or <Q>uit")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(2), "     ║           >>>>>>> VORLAX <<<<<<<            ║");
    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->Status, 0);
    EXPECT_TRUE(games.Exists("VORLAX.TOP")) << "the ranking lives in the folder played in";
    EXPECT_FALSE(elsewhere.Exists("VORLAX.TOP"));
    EXPECT_FALSE(elsewhere.Exists(".local")) << "no data folder is made";
}

// The banner's blue: the PC's (the 256-colour palette's nearest, 19) by default and with
// --colours pc, the terminal's own blue (4) with --colours terminal.
TEST(OptionsTest, ColoursChooseThePcsOrTheTerminalsPalette) {
    struct Case {
        std::vector<std::string> Arguments;
        int Blue;
    };
    const Case cases[] = {{{}, 19}, {{"--colours", "pc"}, 19}, {{"--colours", "terminal"}, 4}};
    for (const Case& c : cases) {
        TempFolder games;
        games.Write("VORLAX.DAT", RecordBytes({}));
        std::vector<std::string> argv = {VORLAX_BINARY, "--dir", games.Path()};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        PtyOptions options;
        options.Environment = {"HOME=" + games.Path()};
        PtyTerminal terminal(argv, options);
        ASSERT_TRUE(terminal.WaitForText("Press any key to start game or <Q>uit"))
            << Joined(c.Arguments) << "\n"
            << terminal.Dump();
        EXPECT_EQ(terminal.CellAt(6, 1).Background, c.Blue) << Joined(c.Arguments);
        terminal.Send("q");
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << Joined(c.Arguments);
        EXPECT_EQ(exit->Status, 0) << Joined(c.Arguments);
    }
}

TEST(OptionsTest, AFolderWhereTheRankingCannotBeSavedIsSaidBeforeAndAfterTheGame) {
    TempFolder games;
    games.Write("VORLAX.DAT", RecordBytes({}));
    namespace fs = std::filesystem;
    // Root may write anywhere: then the game runs as nobody in a folder that root owns.
    bool asNobody = ::geteuid() == 0;
    fs::permissions(games.Path(), asNobody ? fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec
                                           : fs::perms::owner_read | fs::perms::owner_exec);
    const passwd* nobody = asNobody ? ::getpwnam("nobody") : nullptr;
    if (asNobody && nobody == nullptr) {
        GTEST_SKIP() << "no user nobody to run the game as";
    }
    std::optional<CopiesForUser> copies;
    std::string game = VORLAX_BINARY;
    if (asNobody) {
        copies.emplace(nobody->pw_uid, nobody->pw_gid, std::vector<std::string>{game});
        if (!copies->WhyNot().empty()) {
            GTEST_SKIP() << copies->WhyNot();
        }
        game = copies->Of(game);
    }
    PtyOptions options;
    options.WorkingDirectory = games.Path();
    options.Environment = PlainEnvironment;
    const uid_t uid = asNobody ? nobody->pw_uid : ::geteuid();
    const gid_t gid = asNobody ? nobody->pw_gid : ::getegid();
    PtyTerminal terminal(
        [&]() {
            if (asNobody &&
                (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
                return 3;
            }
            ::execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        options);
    // Without a ranking that can be made there is no start screen: the first question comes.
    ASSERT_TRUE(terminal.WaitForText("Enter Answer:")) << terminal.Dump();
    const std::string notice = "vorlax: the top ten cannot be saved in " + games.Path();
    std::size_t said = terminal.Output().find(notice);
    ASSERT_NE(said, std::string::npos) << terminal.Output();
    EXPECT_LT(said, terminal.Output().find('\x1b')) << "said before the terminal is set up";
    terminal.Send("q");  // the top ten cannot be read either, so the closing screen follows
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value() && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
    EXPECT_NE(terminal.Output().find(notice, said + 1), std::string::npos)
        << "said again below the last screen";
    EXPECT_FALSE(games.Exists("VORLAX.TOP"));
}

TEST(OptionsTest, WithoutHomeTheGameSaysWhatIsMissing) {
    TempFolder folder;
    for (bool withTerminal : {false, true}) {
        SCOPED_TRACE(withTerminal ? "in a terminal" : "without a terminal");
        std::string said;
        int status = -1;
        if (withTerminal) {
            PtyOptions options;
            options.WorkingDirectory = folder.Path();
            PtyTerminal terminal({VORLAX_BINARY}, options);
            std::optional<PtyExit> exit = terminal.WaitForExit(5s);
            ASSERT_TRUE(exit.has_value() && exit->Exited);
            status = exit->Status;
            said = terminal.Output();
            EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        } else {
            DetachedRun run = RunDetached({VORLAX_BINARY}, {"TERM=xterm-256color"}, folder.Path());
            ASSERT_TRUE(run.Exit.Exited);
            status = run.Exit.Status;
            said = run.Stderr;
            EXPECT_EQ(run.Stdout, "");
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said.rfind("vorlax: there is no data folder to play in: HOME is not set", 0), 0u)
            << said;
        EXPECT_NE(said.find("--dir DIR"), std::string::npos) << said;
        EXPECT_EQ(said.find("unbound"), std::string::npos) << said;
    }
}

}  // namespace
