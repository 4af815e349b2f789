#pragma once
// vorlax-questions index: the index of a bank's category files (questions/category_index.h),
// written from their sources. Each source is one category: its name is the file's name without
// ".toml", and its category and description are the keys at its top.

#include <ostream>
#include <string>
#include <vector>

// Writes the index of the sources, in the order given, to output (- for standard output), whole
// or not at all; 0, or 1 with a message line for each problem on err and nothing written.
int RunIndex(const std::vector<std::string>& sources, const std::string& output, std::ostream& err);
