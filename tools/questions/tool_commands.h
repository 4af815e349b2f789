#pragma once
// The subcommands of vorlax-questions. Each returns the process exit status. Messages go to err,
// one line each, with whatever they quote from a file made printable.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/questions/question_source.h"

// Exit status of a command-line mistake (an unknown option, a missing argument).
inline constexpr int UsageExitStatus = 64;

// Builds one question file from the sources in order; 0, or 1 with "file:line: message" lines
// on err and no output written.
int RunBuild(const std::vector<std::string>& sources, const std::string& output, std::ostream& err);

// Writes the file as question source to out, record by record; 0, or 1 when it is a question
// source, cannot be read, has no records, or out cannot be written.
int RunDump(const std::string& path, std::ostream& out, std::ostream& err);

// Whether check reads path as a question source, and dump refuses it: its name ends in ".toml".
bool IsQuestionSource(std::string_view path);

// Parses the text of the source at path, with each error on err as "file:line: message".
SourceResult ParseSourceTellingErrors(const std::string& path, std::string_view text,
                                      std::ostream& err);

// Reports on out what the game would show wrongly in each file or source, and questions given
// twice among them all; 0 clean, 1 errors (or a file that cannot be read, or out cannot be
// written), 2 warnings only.
int RunCheck(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

// Flushes out; false, with a message on err, when what was written to it did not all get out.
bool OutputWritten(std::ostream& out, std::ostream& err);
