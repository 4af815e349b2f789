#pragma once
// The import command, and build's reading of the files it imports: spreadsheets saved as CSV or
// TSV, and trivia JSON (question_import.h). Messages go to err, one line each, with whatever
// they quote from a file made printable; warnings say "warning:" and change no exit status.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_record.h"

// Writes the questions of all inputs, in order, as one question source; 0, or 1 with every
// problem on err and nothing written. An input's name ending in .csv, .tsv or .json gives its
// format; for any other name (- for standard input) JSON is told from CSV by its first
// character. A question source (.toml) is refused: build reads it as it is.
int RunImport(const std::vector<std::string>& inputs, const std::string& output, std::ostream& err);

// Whether build reads a source through the importer: its name ends in .csv, .tsv or .json.
bool IsImportedSource(std::string_view path);

// Build's reading of such a source: the same questions and messages as import's. Appends its
// records; false when it has errors.
bool BuildImportedSource(const std::string& path, std::string_view bytes,
                         std::vector<QuestionRecord>& records, std::ostream& err);
