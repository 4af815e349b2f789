#pragma once
// A question file written back as question source, so that building the dump gives a file the
// game shows and judges the same way. The dump is made piece by piece, so that a file of any
// length is written out record by record.

#include <cstdint>
#include <string>
#include <string_view>

#include "questions/question_record.h"

// The heading comment: "# VORLAX questions dumped from NAME: 12 records".
std::string DumpHeading(std::string_view fileName, std::int64_t records);
// The source of one record, numbered from 1 in its comments, after an empty line.
std::string DumpRecord(const QuestionRecord& record, std::int64_t number);
// The closing comment on a partial record after the last whole one; empty when there is none.
std::string DumpEnding(std::string_view fileName, std::int64_t records, std::size_t partialBytes);

// The whole dump of fileBytes (at least one whole record), as the pieces above.
std::string DumpQuestionFile(std::string_view fileBytes, std::string_view fileName);
