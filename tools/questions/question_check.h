#pragma once
// Finds what the game would show or judge wrongly in a question file. Records are numbered
// from 1, as in the comments of a dump.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Questions beyond this many are never drawn by the game.
inline constexpr std::int64_t MaxAskedRecords = 65536;

struct CheckReport {
    std::vector<std::string> Lines;  // "NAME: record 12: error: ..." or "...: warning: ..."
    int Errors = 0;
    int Warnings = 0;
    std::int64_t Records = 0;
};

CheckReport CheckQuestionFile(std::string_view fileBytes, std::string_view fileName);

// "NAME: 12 records, 1 error, 2 warnings" or "NAME: 12 records, no problems".
std::string CheckSummary(const CheckReport& report, std::string_view fileName);

// 0 when nothing is wrong, 1 when there is an error, 2 when there are warnings only.
int CheckExitStatus(const CheckReport& report);
