#pragma once
// The question tool run as a user runs it, from a shell in the test's current folder.

#include <string>

// The tool's path, as built beside the tests.
inline const char* const Tool = VORLAX_QUESTIONS_BINARY;

// The tool's path quoted for a shell command line.
std::string QuotedTool();

// Runs a shell command line; its exit status, or -1 when a signal ended it.
int Shell(const std::string& command);

// Runs the tool with arguments, standard output and error into out.txt and err.txt.
int RunTool(const std::string& arguments);
