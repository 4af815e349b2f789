#pragma once
// The top-ten screen: loads the ranking from its file (creating the file when it is missing),
// lists it in the active window from its top-left corner in the colours in force, shows a prompt
// and waits for a key, left upper-cased in LastKey.

#include "topten/top_ten_file.h"

// newEntry false: the table starts from the default lines and the file is read over them.
// newEntry true: the new line in place 10 is saved (SortAndSaveTopTen, topten/top_ten_file.h) and
// the table as saved is shown; when the save fails, the table in memory with the new line is
// shown, and window row 14 says why it could not be saved. startPrompt chooses the start screen's
// prompt.
// When the file can be neither opened nor created at the start, nothing is shown and no key is
// read.
void ShowTopTen(bool newEntry, bool startPrompt);
