#include "e2e/reliability_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>

#include "support/question_bytes.h"

void QuitAndExpectOrderlyEnd(PtyTerminal& terminal, const std::string& when) {
    using namespace std::chrono_literals;
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText("Press your favorite key to continue")) << terminal.Dump();
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited) << terminal.Dump();
    EXPECT_EQ(exit->Status, 0);
    ExpectTerminalGivenBack(terminal, when);
}

int SecondsRemaining(const std::string& text) {
    std::smatch match;
    static const std::regex count("Seconds remaining (-?[0-9]+)");
    return std::regex_search(text, match, count) ? std::stoi(match[1]) : -1;
}

int SecondsRemaining(const PtyTerminal& terminal) {
    return SecondsRemaining(terminal.Dump());
}

std::vector<std::string> SaveLeftovers(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("VORLAX.TOP.new-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> RankingLines(const std::vector<int>& percents, const std::string& name) {
    std::vector<std::string> lines;
    for (int percent : percents) {
        lines.push_back(RankingLine(percent, name));
    }
    return lines;
}

namespace {

// Runs argv in place of this process; 127 when it cannot.
int Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("cannot run the program");
    return 127;
}

}  // namespace

std::function<int()> RunAs(const OtherPlayer& who, std::vector<std::string> argv, bool noFileSize) {
    return [who, argv, noFileSize]() -> int {
        if (::setgroups(who.Groups.size(), who.Groups.data()) != 0 || ::setgid(who.Gid) != 0 ||
            ::setuid(who.Uid) != 0) {
            std::perror("cannot become the other player");
            return 125;
        }
        if (noFileSize) {
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        return Exec(argv);
    };
}

std::function<int()> UnderFileSizeLimit(rlim_t limit, std::vector<std::string> argv) {
    return [limit, argv]() -> int {
        rlimit fileSize{limit, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            std::perror("cannot set the file-size limit");
            return 125;
        }
        return Exec(argv);
    };
}
