#pragma once
// The verdict sounds on the speaker, the twelve-tone note helper and the text cursor's
// visibility. Each effect hides the cursor while it plays and returns with the speaker silent.

#include <cstdint>

// Entry k (1 to 12) holds the number k: one per semitone of an octave.
struct NoteTable {
    std::int16_t Entries[12];
    constexpr std::int16_t operator[](int k) const { return Entries[k - 1]; }
};
inline constexpr NoteTable NoteNumbers{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};

// Hidden, or shown with the shape that suits the video mode (a line near the cell's bottom).
void SetCursorVisible(bool visible);

// Sounds note (1 = the octave's first) of octave (0 starts at 32.625 Hz, rounded to the nearest
// hertz, a half going up). With durationMs 0 the tone is left sounding.
void PlayNote(std::int16_t octave, std::int16_t note, std::int16_t durationMs);

// A right answer: two notes, 782 Hz and 586 Hz of 70 ms each, seven times; about a second.
void RightAnswerTune();
// A wrong answer: 1 ms steps from 500 Hz up to 2000 Hz and back down, then half a second of
// silence.
void WrongAnswerSweep();
// Time up: 5 ms steps from 1000 Hz down to 250 Hz.
void TimeUpSweep();
