#pragma once
// The top-ten screen: loads the ranking from its file (creating the file when it is missing),
// lists it in the active window from its top-left corner in the colours in force, shows a prompt
// and waits for a key, left upper-cased in LastKey.

// newEntry false: the table starts from the default lines and the file is read over them.
// newEntry true: the table in memory (with a new line in place 10) is sorted and saved first,
// then the file is read back over it. startPrompt chooses the start screen's prompt.
// When the file can be neither opened nor created, nothing is shown and no key is read.
void ShowTopTen(bool newEntry, bool startPrompt);

// Sorts TopTenTable best first and rewrites the ranking file; when the file cannot be written
// the sorted table stays in memory only.
void SortAndSaveTopTen();
