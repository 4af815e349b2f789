// The game in a terminal emulator that is not ours: a detached tmux session, driven with
// send-keys and read with capture-pane, from the banner to the shell after the game ended.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/reliability_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Single quotes for the shell.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// What the shell wrote to path after the game ended: its exit status, or "" while it runs.
std::string ExitStatusOf(const std::string& path) {
    std::ifstream file(path);
    std::string status;
    std::getline(file, status);
    return status;
}

class TmuxSession {
  public:
    explicit TmuxSession(const std::string& folder) : Socket_(folder + "/tmux.socket") {}
    ~TmuxSession() { Tmux("kill-server"); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs a tmux command on this session's own server; its standard output, and whether it
    // succeeded.
    bool Tmux(const std::string& arguments, std::string* output = nullptr) const {
        std::string command = "tmux -S " + Quoted(Socket_) + " -f /dev/null " + arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return false;
        }
        std::string text;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, n);
        }
        int status = ::pclose(pipe);
        if (output != nullptr) {
            *output = text;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string Pane(bool withColours = false) const {
        std::string text;
        Tmux(std::string("capture-pane -p ") + (withColours ? "-e " : "") + "-t game", &text);
        return text;
    }
    std::string Show(const std::string& format) const {
        std::string text;
        Tmux("display-message -p -t game " + Quoted(format), &text);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = 5s) const {
        Clock::time_point end = Clock::now() + timeout;
        while (Pane().find(text) == std::string::npos) {
            if (Clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    void Keys(const std::string& keys) const { Tmux("send-keys -t game -l " + Quoted(keys)); }
    // Waits until the pane and its cursor have not changed for a while: tmux has taken in all
    // that was written.
    void WaitForQuiet() const {
        Clock::time_point end = Clock::now() + 3s;
        std::string last;
        Clock::time_point since = Clock::now();
        while (Clock::now() < end) {
            std::string now = Pane(true) + Show("#{cursor_flag} #{cursor_x} #{cursor_y}");
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (Clock::now() - since >= 300ms) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

  private:
    std::string Socket_;
};

// The first process that pid started, read from /proc; 0 while it has none.
pid_t ChildOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

bool HaveTmux() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

TEST(TmuxTest, AWholeGameInTmuxAndASaneShellAfterIt) {
    if (!HaveTmux()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    TempFolder folder;
    folder.Write("VORLAX.DAT", QuestionFileBytes(1));
    TmuxSession tmux(folder.Path());
    // The pane outlives the game in a silent sleep, so that its modes are the game's last ones:
    // a dead pane kept by remain-on-exit gets tmux's own notice written into it.
    std::string exitFile = folder.Path() + "/exit-status";
    std::string game = "cd " + Quoted(folder.Path()) + " && env TERM=tmux-256color LANG=C.UTF-8 " +
                       Quoted(GameBinary) + "; echo $? > " + Quoted(exitFile) + "; exec sleep 600";
    ASSERT_TRUE(tmux.Tmux("new-session -d -s game -x 80 -y 25 " + Quoted(game)))
        << "tmux did not start";

    // The banner in its colours, and the start screen.
    ASSERT_TRUE(tmux.WaitForText("Press any key to start game or <Q>uit")) << tmux.Pane();
    EXPECT_NE(tmux.Pane().find("A timed multiple-choice quiz"), std::string::npos) << tmux.Pane();
    // The PC's blue, as the 256-colour palette's nearest entry.
    EXPECT_NE(tmux.Pane(true).find("48;5;19m"), std::string::npos) << "no blue banner";

    // A question with its countdown, a verdict.
    tmux.Keys(" ");
    ASSERT_TRUE(tmux.WaitForText("Seconds remaining")) << tmux.Pane();
    EXPECT_NE(tmux.Pane().find("What is two plus two?"), std::string::npos) << tmux.Pane();
    tmux.Keys("2");
    ASSERT_TRUE(tmux.WaitForText("You are right!")) << tmux.Pane();

    // Twenty right answers, then the name entry.
    tmux.Keys("x");
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(tmux.WaitForText("RIGHT: " + std::to_string(i), 10s)) << tmux.Pane();
        if (i < 20) {
            tmux.Keys("2x");
        }
    }
    tmux.Keys("q");
    ASSERT_TRUE(tmux.WaitForText("Please enter you first & last name:")) << tmux.Pane();
    tmux.Keys("Ada Lovelace");
    tmux.Tmux("send-keys -t game Enter");
    ASSERT_TRUE(tmux.WaitForText("ADA LOVELACE")) << tmux.Pane();
    ASSERT_TRUE(tmux.WaitForText("Press your favorite key to continue")) << tmux.Pane();
    tmux.Keys("x");

    // The closing screen stays, and the pane is as a shell needs it.
    Clock::time_point end = Clock::now() + 5s;
    while (ExitStatusOf(exitFile).empty() && Clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(ExitStatusOf(exitFile), "0") << tmux.Pane();
    tmux.WaitForQuiet();
    std::string closing = tmux.Pane();
    EXPECT_NE(closing.find("Thank you for playing!"), std::string::npos) << closing;
    EXPECT_NE(closing.find("Come back soon."), std::string::npos) << closing;
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} "
                        "#{insert_flag} #{origin_flag} #{wrap_flag} #{mouse_any_flag}"),
              "0 1 0 0 0 0 1 0")
        << "alternate screen, cursor shown, keypad, cursor keys, insert, origin, wrap, mouse";
    EXPECT_EQ(tmux.Show("#{cursor_y}"), "23") << "the prompt's line is where the game left it";
    // Every cell of the closing screen again in colours: the blanks of the last row in black.
    std::string coloured = tmux.Pane(true);
    EXPECT_NE(coloured.find("48;5;16m"), std::string::npos) << "no black cells reprinted";
}

}  // namespace

namespace {

// A crash signal at a question (sent from outside, as a fault in the game would raise it): the
// pane keeps the question screen once the alternate screen is left, and the modes are a shell's.
TEST(TmuxTest, ACrashSignalAtAQuestionLeavesTheLastScreenInThePane) {
    if (!HaveTmux()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        std::string what = strsignal(signalNumber);
        TempFolder folder;
        folder.Write("VORLAX.DAT", QuestionFileBytes(1));
        TmuxSession tmux(folder.Path());
        std::string exitFile = folder.Path() + "/exit-status";
        std::string game = "cd " + Quoted(folder.Path()) +
                           " && ulimit -c 0 && env TERM=tmux-256color LANG=C.UTF-8 " +
                           Quoted(GameBinary) + "; echo $? > " + Quoted(exitFile) +
                           "; exec sleep 600";
        ASSERT_TRUE(tmux.Tmux("new-session -d -s game -x 80 -y 25 " + Quoted(game))) << what;
        ASSERT_TRUE(tmux.WaitForText(std::string(StartPrompt))) << what << "\n" << tmux.Pane();
        tmux.Keys(" ");
        ASSERT_TRUE(tmux.WaitForText("Seconds remaining")) << what << "\n" << tmux.Pane();
        pid_t gamePid = ChildOf(std::atoi(tmux.Show("#{pane_pid}").c_str()));
        ASSERT_GT(gamePid, 0) << what;
        ::kill(gamePid, signalNumber);
        Clock::time_point end = Clock::now() + 5s;
        while (ExitStatusOf(exitFile).empty() && Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(ExitStatusOf(exitFile), std::to_string(128 + signalNumber)) << what;
        tmux.WaitForQuiet();
        std::string pane = tmux.Pane();
        EXPECT_NE(pane.find("What is two plus two?"), std::string::npos) << what << "\n" << pane;
        EXPECT_NE(pane.find("<1> Three"), std::string::npos) << what << "\n" << pane;
        EXPECT_NE(pane.find(">>>>>>> VORLAX <<<<<<<"), std::string::npos) << what << "\n" << pane;
        EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0") << what;
    }
}

// Stopped from a job-control shell at a question and brought back with fg three seconds later:
// the count goes on from where it stood.
TEST(TmuxTest, AStopAndFgHoldTheCountdown) {
    if (!HaveTmux()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    TempFolder folder;
    folder.Write("VORLAX.DAT", QuestionFileBytes(1));
    TmuxSession tmux(folder.Path());
    std::string shell = "cd " + Quoted(folder.Path()) +
                        " && env -i PATH=/usr/bin:/bin TERM=tmux-256color LANG=C.UTF-8 "
                        "PS1='shell$ ' bash --norc --noprofile -i";
    ASSERT_TRUE(tmux.Tmux("new-session -d -s game -x 80 -y 25 " + Quoted(shell)));
    ASSERT_TRUE(tmux.WaitForText("shell$")) << tmux.Pane();
    tmux.Keys(Quoted(GameBinary));
    tmux.Tmux("send-keys -t game Enter");
    ASSERT_TRUE(tmux.WaitForText(std::string(StartPrompt))) << tmux.Pane();
    tmux.Keys(" ");
    ASSERT_TRUE(tmux.WaitForText("Seconds remaining 9")) << tmux.Pane();
    pid_t gamePid = ChildOf(std::atoi(tmux.Show("#{pane_pid}").c_str()));
    ASSERT_GT(gamePid, 0);
    int before = SecondsRemaining(tmux.Pane());
    ::kill(gamePid, SIGTSTP);
    ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Pane();
    EXPECT_EQ(ProcessState(gamePid), 'T');
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1") << "the shell has the terminal";
    std::this_thread::sleep_for(3s);
    tmux.Keys("fg");
    tmux.Tmux("send-keys -t game Enter");
    ASSERT_TRUE(tmux.WaitForText("What is two plus two?")) << tmux.Pane();
    int after = SecondsRemaining(tmux.Pane());
    EXPECT_GE(after, before - 1) << "the count went on while the game was stopped\n" << tmux.Pane();
    // And the game goes on: the answer is taken.
    tmux.Keys("2");
    EXPECT_TRUE(tmux.WaitForText("You are right!")) << tmux.Pane();
    tmux.Keys("xq");
    EXPECT_TRUE(tmux.WaitForText("Press your favorite key to continue")) << tmux.Pane();
    tmux.Keys("x");
    EXPECT_TRUE(tmux.WaitForText("Thank you for playing!", 5s)) << tmux.Pane();
    tmux.WaitForQuiet();
    std::string closing = tmux.Pane();
    EXPECT_GT(closing.rfind("shell$"), closing.find("Come back soon.")) << closing;
}

}  // namespace
