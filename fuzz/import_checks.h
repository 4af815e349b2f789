#pragma once
// What every import must keep, whatever the file: checked by the fuzz targets of the CSV and
// trivia JSON readers.

#include <string_view>

#include "tools/questions/question_import.h"

// Reads bytes in the format and aborts on a broken promise: questions or errors, never both or
// neither; messages that name the file; texts that fit their fields and start with no marker;
// right answers 1 to 4; a source written that builds to exactly the records build takes; the
// same result on a second reading.
void CheckImport(std::string_view bytes, ImportFormat format);
