#pragma once
// The question loop: the start screen, then one random question after another until Q.

// Runs in the game window (columns 6 to 74, rows 12 to 25), which stays active on return.
void PlayQuestions();

// Its start: the ranking in the game window and the prompt to start or quit. False when the
// player quit with Q; otherwise the window is cleared for the first question.
bool ShowStartScreen();

// Set by RunGame when the file holds 65,536 records or more. LastRecordIndex + 1 wraps to 0 as a
// 16-bit value then, and the draw must still cover all 65,536 numbers.
extern bool DrawFromAllRecordNumbers;
