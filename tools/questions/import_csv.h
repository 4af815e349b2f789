#pragma once
// Questions from a spreadsheet saved as CSV or TSV. The first row that is not empty names the
// columns, in any case, in one of two shapes:
//   question, answer1, answer2, answer3, answer4, right   (right: 1 to 4, or the right answer)
//   question, correct, incorrect1, incorrect2, incorrect3
// The delimiter (comma, semicolon or tab) is the one the header row holds most of. Fields
// follow RFC 4180: quoted fields may hold delimiters, doubled quotes and line ends. The file is
// UTF-8, with or without a byte order mark, with CR LF or LF line ends. Messages name the line
// a row starts on and the row's number as a spreadsheet shows it (the header is row 1).

#include <string_view>

#include "tools/questions/question_import.h"

void ReadCsvQuestions(std::string_view bytes, ImportCollector& collector);
