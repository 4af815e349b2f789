#include "tools/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

std::string QuotedTool() {
    return std::string("'") + Tool + "'";
}

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunTool(const std::string& arguments) {
    return Shell(QuotedTool() + " " + arguments + " >out.txt 2>err.txt");
}
