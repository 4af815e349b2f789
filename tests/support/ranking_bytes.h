#pragma once
// A ranking file's bytes as the game writes them.

#include <string>
#include <vector>

// The lines, each ended by CR LF.
std::string RankingBytes(const std::vector<std::string>& lines);

// A line of the game's shape: the percentage in three columns, "% ", then the name behind dots
// to 33 columns.
std::string RankingLine(int percent, const std::string& name);
