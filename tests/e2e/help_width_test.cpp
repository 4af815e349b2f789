// Every line that either program's help prints fits in 80 columns, the usage after a mistake
// too, and the game's help names its keys.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "support/pty_terminal.h"
#include "support/temp_folder.h"

namespace {

const std::vector<std::string> Environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                              "HOME=/nonexistent-home"};

std::string Output(const std::vector<std::string>& argv, bool onStderr = false) {
    TempFolder folder;
    DetachedRun run = RunDetached(argv, Environment, folder.Path());
    EXPECT_TRUE(run.Exit.Exited);
    return onStderr ? run.Stderr : run.Stdout;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (std::size_t pos = 0; pos < line.size(); ++columns) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(line, pos, codePoint);
        pos += length == 0 ? 1 : length;
    }
    return columns;
}

void ExpectFits(const std::string& label, const std::string& text) {
    EXPECT_FALSE(text.empty()) << label;
    for (const std::string& line : Lines(text)) {
        EXPECT_LE(Columns(line), 80u) << label << ":\n" << line;
    }
}

// The subcommands that the tool's help lists.
std::vector<std::string> Subcommands(const std::string& help) {
    std::vector<std::string> names;
    bool listing = false;
    for (const std::string& line : Lines(help)) {
        if (line == "Subcommands:") {
            listing = true;
        } else if (listing && line.empty()) {
            break;
        } else if (listing && line.size() > 2 && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

TEST(HelpWidth, EveryLineOfTheGamesHelpFitsIn80ColumnsAndNamesTheKeys) {
    std::string help = Output({VORLAX_BINARY, "--help"});
    ExpectFits("vorlax --help", help);
    ExpectFits("vorlax --bogus", Output({VORLAX_BINARY, "--bogus"}, true));
    for (const char* key :
         {"Keys:", "1 to 4", "Q quits", "Q leaves", "any key", "Backspace", "Ctrl-S", "Esc",
          "Ctrl-A", "Ctrl-D", "Ctrl-F", "Enter", "Ctrl-C", "smaller than 80x25"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key << "\n" << help;
    }
}

TEST(HelpWidth, EveryLineOfTheToolsHelpAndOfEachCommandsFitsIn80Columns) {
    std::string help = Output({VORLAX_QUESTIONS_BINARY, "--help"});
    ExpectFits("vorlax-questions --help", help);
    std::vector<std::string> commands = Subcommands(help);
    for (const char* command : {"build", "dump", "check"}) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end())
            << command << "\n"
            << help;
    }
    for (const std::string& command : commands) {
        ExpectFits("vorlax-questions " + command + " --help",
                   Output({VORLAX_QUESTIONS_BINARY, command, "--help"}));
        ExpectFits("vorlax-questions " + command, Output({VORLAX_QUESTIONS_BINARY, command}, true));
    }
}

}  // namespace
