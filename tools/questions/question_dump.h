#pragma once
// A question file written back as question source, so that building the dump gives a file the
// game shows and judges the same way.

#include <string>
#include <string_view>

// The source text of every whole record of fileBytes (at least one), records numbered from 1
// in the comments; fileName is named in the heading comment.
std::string DumpQuestionFile(std::string_view fileBytes, std::string_view fileName);
