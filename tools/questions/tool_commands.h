#pragma once
// The subcommands of vorlax-questions. Each returns the process exit status.

#include <ostream>
#include <string>
#include <vector>

// Exit status of a command-line mistake (an unknown option, a missing argument).
inline constexpr int UsageExitStatus = 64;

// Builds one question file from the sources in order; 0, or 1 with "file:line: message" lines
// on err and no output written.
int RunBuild(const std::vector<std::string>& sources, const std::string& output, std::ostream& err);

// Writes the file as question source to out; 0, or 1 when it cannot be read or has no records.
int RunDump(const std::string& path, std::ostream& out, std::ostream& err);

// Reports what the game would show wrongly; 0 clean, 1 errors, 2 warnings only.
int RunCheck(const std::string& path, std::ostream& out, std::ostream& err);
