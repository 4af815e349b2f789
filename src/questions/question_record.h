#pragma once
// One question as stored in VORLAX.DAT: 247 bytes, ShortStrings back to back.

#include <cstddef>
#include <type_traits>

#include "common/short_string.h"

inline constexpr std::size_t QuestionRecordSize = 247;

struct QuestionRecord {
    ShortString<60> QuestionLine1;
    ShortString<60> QuestionLine2;
    ShortString<30> Answer1;
    ShortString<30> Answer2;
    ShortString<30> Answer3;
    ShortString<30> Answer4;
    char CorrectAnswer;  // '1' to '4'; compared byte for byte with the key pressed
};

static_assert(sizeof(QuestionRecord) == QuestionRecordSize);
static_assert(alignof(QuestionRecord) == 1);
static_assert(std::is_trivially_copyable_v<QuestionRecord>);
static_assert(offsetof(QuestionRecord, QuestionLine2) == 61);
static_assert(offsetof(QuestionRecord, Answer1) == 122);
static_assert(offsetof(QuestionRecord, Answer2) == 153);
static_assert(offsetof(QuestionRecord, Answer3) == 184);
static_assert(offsetof(QuestionRecord, Answer4) == 215);
static_assert(offsetof(QuestionRecord, CorrectAnswer) == 246);

// The question being asked.
extern QuestionRecord CurrentQuestion;

// Display markers, tested on a question line's first character byte whatever its length.
inline constexpr char HiddenLineMarker = '\\';
inline constexpr char BlankLineMarker = ';';

// How the game shows a question line: not at all, as an empty line, or as its text.
enum class LineShown { Hidden, Blank, Text };
// Decided by the first character byte alone: "\" hides the line, ";" blanks it.
LineShown HowLineShows(char firstCharacter);
LineShown HowLineShows(const ShortString<60>& line);

// The answer texts by number 1 to 4.
const ShortString<30>& AnswerText(const QuestionRecord& record, int number);
