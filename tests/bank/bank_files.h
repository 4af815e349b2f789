#pragma once
// The question bank's sources in data/ (each NAME.toml), read with the tool's own parser.

#include <cstdint>
#include <string>
#include <vector>

#include "questions/question_record.h"

struct BankFile {
    std::string Name;  // the file's name, NAME.toml
    std::vector<QuestionRecord> Records;
    std::vector<std::uint32_t> Lines;  // of each record's [[question]]
    std::string Category;
    std::string Description;
};

// Every source in name order; each error in one is a test failure that names the file.
std::vector<BankFile> LoadBank();
