#include "bank/bank_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/questions/question_source.h"

std::vector<BankFile> LoadBank() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VORLAX_BANK_SOURCES)) {
        if (entry.path().extension() == ".toml") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<BankFile> bank;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        SourceResult result = ParseQuestionSource(text.str());
        std::string name = path.filename().string();
        for (const SourceMessage& error : result.Errors) {
            ADD_FAILURE() << FormatSourceMessage(name, error);
        }
        bank.push_back(
            {name, result.Records, result.RecordLines, result.Category, result.Description});
    }
    return bank;
}
