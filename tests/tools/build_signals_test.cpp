// A build (or an import) ended by a signal while it writes: SIGINT, SIGTERM and SIGHUP remove its
// temporary file, and what a SIGKILL leaves is named by the next build.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process_stat.h"
#include "support/temp_folder.h"
#include "tools/questions/temp_file_cleanup.h"
#include "tools/tool_run.h"

namespace {

const char* const TempPrefix = "Q.DAT.vorlax-questions-";

std::vector<std::string> TempFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(TempPrefix)) {
            names.push_back(name);
        }
    }
    return names;
}

// How a forked child that ran body ended: the signal that ended it, or 0 when it exited.
template <typename Body>
int SignalThatEnded(Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(BuildSignals, TheHandlerRemovesTheNotedFileAndEndsByTheSameSignal) {
    TempFolder folder;
    struct Case {
        int Signal;
        bool Noted;        // the file is still the writer's temporary file
        bool Ignored;      // the signal was ignored when the tool started
        bool FileRemains;  // after the signal
        int EndedBy;       // 0: the process went on
    };
    const Case cases[] = {
        {SIGTERM, true, false, false, SIGTERM}, {SIGINT, true, false, false, SIGINT},
        {SIGHUP, true, false, false, SIGHUP},   {SIGTERM, false, false, true, SIGTERM},
        {SIGINT, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.Signal) + (c.Noted ? ", noted" : ", forgotten") +
                     (c.Ignored ? ", ignored" : ""));
        folder.Write("Q.DAT.vorlax-questions-abc123", "part");
        int endedBy = SignalThatEnded([&c] {
            if (c.Ignored) {
                std::signal(c.Signal, SIG_IGN);
            }
            RemoveTempFileOnSignals();
            NoteTempFile(AT_FDCWD, "Q.DAT.vorlax-questions-abc123");
            if (!c.Noted) {
                NoteTempFile(AT_FDCWD, nullptr);  // renamed into place, say
            }
            ::raise(c.Signal);
        });
        EXPECT_EQ(endedBy, c.EndedBy);
        EXPECT_EQ(folder.Exists("Q.DAT.vorlax-questions-abc123"), c.FileRemains);
    }
}

// A source of questions enough that writing them and syncing them to disk takes a while.
std::string BigSource() {
    std::string source;
    for (int n = 0; n < 16384; ++n) {
        std::string tag = std::to_string(n);
        source += "[[question]]\ntext = [\"" + std::string(55, 'q') + tag + "\", \"" +
                  std::string(55, 'r') + tag + "\"]\nanswers = [\"a" + tag + "\", \"b" + tag +
                  "\", \"c" + tag + "\", \"d" + tag + "\"]\nright = 1\n";
    }
    return source;
}

// As many questions as a CSV file for import, with longer answers so that its output is as big.
std::string BigCsv() {
    std::string csv = "question,answer1,answer2,answer3,answer4,right\n";
    for (int n = 0; n < 16384; ++n) {
        std::string tag = std::to_string(n);
        csv += std::string(55, 'q') + tag;
        for (char answer : {'a', 'b', 'c', 'd'}) {
            csv += "," + std::string(24, answer) + tag;
        }
        csv += ",1\n";
    }
    return csv;
}

// A run of the tool writing Q.DAT (a build of big.toml unless told), started and held stopped while
// its temporary file is being written to (not before: the file made but still empty and private may
// not be noted yet). Pid -1 when the build was over before it could be caught.
struct CaughtBuild {
    pid_t Pid = -1;
    std::string Temp;
};

CaughtBuild StartAndCatchBuild(const TempFolder& folder, const char* command = "build",
                               const char* source = "big.toml") {
    int watch = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, folder.Path().c_str(), IN_CREATE), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(Tool, Tool, command, source, "-o", "Q.DAT", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    CaughtBuild caught;
    alignas(inotify_event) char events[4096];
    while (caught.Temp.empty()) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 60'000) != 1) {
            ADD_FAILURE() << "no temporary file was made";
            break;
        }
        ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name).starts_with(TempPrefix)) {
                caught.Temp = event->name;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    for (int tries = 0; tries < 100000 && !caught.Temp.empty(); ++tries) {
        ::kill(child, SIGSTOP);
        char state = ProcessState(child);
        while (state != 'T' && state != 'Z' && state != '\0') {
            state = ProcessState(child);
        }
        struct stat info {};
        if (state != 'T' || ::stat(caught.Temp.c_str(), &info) != 0) {
            break;  // over: renamed into place
        }
        if (info.st_size > 0 || (info.st_mode & 0777) != 0600) {
            caught.Pid = child;  // being written: the writer has told of it
            return caught;
        }
        ::kill(child, SIGCONT);
    }
    ::kill(child, SIGCONT);
    ::waitpid(child, nullptr, 0);
    return caught;
}

// Ends a caught build with signal; the signal that ended it.
int EndCaughtBuild(const CaughtBuild& caught, int signal) {
    ::kill(caught.Pid, signal);
    ::kill(caught.Pid, SIGCONT);
    int status = 0;
    ::waitpid(caught.Pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(BuildSignals, ABuildOrImportEndedWhileItWritesLeavesNoTemporaryFileAndTheOldFile) {
    TempFolder folder;
    folder.Write("big.toml", BigSource());
    folder.Write("big.csv", BigCsv());
    ::umask(022);
    for (auto [command, source] :
         {std::pair{"build", "big.toml"}, std::pair{"import", "big.csv"}}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(command) + ", signal " + std::to_string(signal));
            folder.Write("Q.DAT", "old");
            CaughtBuild caught;
            for (int attempt = 0; attempt < 10 && caught.Pid < 0; ++attempt) {
                caught = StartAndCatchBuild(folder, command, source);
                folder.Write("Q.DAT", "old");
            }
            ASSERT_GT(caught.Pid, 0) << command << " was never caught while it wrote";
            EXPECT_TRUE(folder.Exists(caught.Temp));
            EXPECT_EQ(EndCaughtBuild(caught, signal), signal);
            EXPECT_EQ(TempFilesIn(folder.Path()), std::vector<std::string>{});
            EXPECT_EQ(folder.Read("Q.DAT"), "old");
        }
    }
}

TEST(BuildSignals, WhatASigkillLeavesIsNamedByTheNextBuild) {
    TempFolder folder;
    folder.Write("big.toml", BigSource());
    folder.Write(
        "one.toml",
        "[[question]]\ntext = [\"Q\"]\nanswers = [\"a\", \"b\", \"c\", \"d\"]\nright = 1\n");
    ::umask(022);
    CaughtBuild caught;
    for (int attempt = 0; attempt < 10 && caught.Pid < 0; ++attempt) {
        caught = StartAndCatchBuild(folder);
    }
    ASSERT_GT(caught.Pid, 0) << "the build was never caught while it wrote";
    EXPECT_EQ(EndCaughtBuild(caught, SIGKILL), SIGKILL);
    ASSERT_EQ(TempFilesIn(folder.Path()), std::vector<std::string>{caught.Temp});

    EXPECT_EQ(RunTool("build one.toml -o Q.DAT"), 0);
    EXPECT_EQ(folder.Read("err.txt"),
              "vorlax-questions: warning: " + caught.Temp +
                  " is a temporary file left by a vorlax-questions that was killed (or another "
                  "one's, still being written); remove it when none is running\n");
    EXPECT_EQ(folder.Read("Q.DAT").size(), 247u);
    folder.Write("one.csv", "question,answer1,answer2,answer3,answer4,right\nQ,a,b,c,d,1\n");
    EXPECT_EQ(RunTool("import one.csv -o Q.DAT"), 0);
    EXPECT_NE(folder.Read("err.txt").find("warning: " + caught.Temp + " is a temporary file"),
              std::string::npos)
        << folder.Read("err.txt");
    // Named wherever the output is, and through a link by the folder of the file it replaces.
    std::filesystem::create_directory(folder.Path() + "/sub");
    std::filesystem::rename(folder.Path() + "/" + caught.Temp,
                            folder.Path() + "/sub/" + caught.Temp);
    std::filesystem::create_symlink("sub/Q.DAT", folder.Path() + "/link.DAT");
    EXPECT_EQ(RunTool("build one.toml -o sub/Q.DAT"), 0);
    EXPECT_NE(folder.Read("err.txt").find("warning: sub/" + caught.Temp + " is a temporary file"),
              std::string::npos)
        << folder.Read("err.txt");
    EXPECT_EQ(RunTool("build one.toml -o link.DAT"), 0);
    EXPECT_NE(folder.Read("err.txt").find("warning: " + folder.Path() + "/sub/" + caught.Temp +
                                          " is a temporary file"),
              std::string::npos)
        << folder.Read("err.txt");
    // Other names beside it are no one's leftovers; standard output has none.
    folder.Write("sub/Q.DAT.vorlax-questions-toolong", "");
    folder.Write("sub/R.DAT.vorlax-questions-abc123", "");
    std::filesystem::remove(folder.Path() + "/sub/" + caught.Temp);
    EXPECT_EQ(RunTool("build one.toml -o sub/Q.DAT"), 0);
    EXPECT_EQ(folder.Read("err.txt"), "");
    EXPECT_EQ(RunTool("build one.toml -o -"), 0);
    EXPECT_EQ(folder.Read("err.txt"), "");
}

}  // namespace
