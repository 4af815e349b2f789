#pragma once
// The question source format: TOML with one [[question]] table per question, turned into
// 247-byte records. At its top, before the first question, a file may name its category and
// describe it in a line (the bank's files do; the index of the bank's categories lists them).
//
//   category = "Science"                    # at most 30 characters
//   description = "Elements, forces, ..."   # at most 60
//
//   [[question]]
//   text = ["First line", "second line"]   # one or two lines
//   answers = ["A", "B", "C", "D"]          # exactly four
//   right = 2                               # 1 to 4

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_record.h"

// One problem found in a source, at a 1-based line.
struct SourceMessage {
    std::uint32_t Line = 1;
    std::string Text;
};

struct SourceResult {
    std::vector<QuestionRecord> Records;     // complete only when Errors is empty
    std::vector<std::uint32_t> RecordLines;  // the line of each record's [[question]]
    std::vector<SourceMessage> Errors;       // in line order
    std::string Category;     // category = "...", as written (UTF-8); empty when not given
    std::string Description;  // description = "..."
};

// Parses one source text: every question it holds, or every error found in it.
SourceResult ParseQuestionSource(std::string_view text);

// "name:line: text", the form editors jump to.
std::string FormatSourceMessage(std::string_view sourceName, const SourceMessage& message);
