#pragma once
// A ranking file's bytes as the game writes them.

#include <string>
#include <vector>

// The lines, each ended by CR LF.
std::string RankingBytes(const std::vector<std::string>& lines);
