#pragma once
// Escape sequences from the terminal description (terminfo), collected as bytes so that they can
// be written in one piece, or kept for the emergency restore. Needs the terminal set up.

#include <string>
#include <string_view>

// The capability's string, or nullptr when the terminal has none.
const char* TerminfoString(const char* name);

// Appends the capability (with its padding worked out); nothing when the terminal lacks it.
void AppendCapability(std::string& out, const char* name);
void AppendCapability(std::string& out, const char* name, int parameter);
void AppendCapability(std::string& out, const char* name, int first, int second);
void AppendCapability(std::string& out, const char* name, const char* parameter);

// Writes all of bytes, retrying after interruptions; gives up on an error (a terminal gone).
void WriteAll(int fd, std::string_view bytes);
