#include "e2e/reliability_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/question_bytes.h"

PtyOptions InFolder(const std::string& path) {
    PtyOptions options;
    options.WorkingDirectory = path;
    return options;
}

void ExpectTerminalGivenBack(const PtyTerminal& terminal, const std::string& when) {
    termios modes = terminal.Modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u) << when << ": line editing left off";
    EXPECT_NE(modes.c_lflag & ECHO, 0u) << when << ": echo left off";
    EXPECT_NE(modes.c_lflag & ISIG, 0u) << when << ": signal keys left off";
    EXPECT_NE(modes.c_iflag & ICRNL, 0u) << when << ": Enter left untranslated";
    EXPECT_NE(modes.c_oflag & OPOST, 0u) << when << ": output processing left off";
    EXPECT_TRUE(terminal.CursorVisible()) << when << ": cursor left hidden";
    EXPECT_FALSE(terminal.OnAlternateScreen()) << when << ": alternate screen left on";
}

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

std::string RankingBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

std::vector<std::string> RankingLines(const std::vector<int>& percents, const std::string& name) {
    std::vector<std::string> lines;
    for (int percent : percents) {
        char line[64];
        std::string dotted = std::string(33 - name.size(), '.') + name;
        std::snprintf(line, sizeof line, "%3d%% %s", percent, dotted.c_str());
        lines.push_back(line);
    }
    return lines;
}

std::string QuestionFileBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += RecordBytes(QuestionSource{});
    }
    return bytes;
}

namespace {

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(text.substr(end + 1));
    std::string field;
    while (rest >> field) {
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

long CpuTicksOf(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    // Field 3 is the state; utime and stime are fields 14 and 15.
    if (fields.size() < 13) {
        return -1;
    }
    return std::stol(fields[11]) + std::stol(fields[12]);
}

char ProcessState(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    return fields.empty() || fields[0].empty() ? '\0' : fields[0][0];
}

std::string WhyNoOtherPlayer() {
    if (::geteuid() != 0) {
        return "not running as root, so the test cannot act as another player";
    }
    return "";
}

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
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::perror("cannot run the program");
        return 127;
    };
}
