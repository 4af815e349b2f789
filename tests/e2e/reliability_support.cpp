#include "e2e/reliability_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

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
        char line[64];
        std::string dotted = std::string(33 - name.size(), '.') + name;
        std::snprintf(line, sizeof line, "%3d%% %s", percent, dotted.c_str());
        lines.push_back(line);
    }
    return lines;
}
