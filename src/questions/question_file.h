#pragma once
// VORLAX.DAT, read by record number. Opening, positioning and closing report a status; the record
// count and the read are fatal on failure (a short read is error 100).

#include <cstdint>

#include "questions/question_record.h"

struct RecordFile {
    int Descriptor = -1;
    const char* Name = "";
    std::int64_t Position = 0;  // in records
};

extern RecordFile QuestionFile;

inline constexpr const char* QuestionFileName = "VORLAX.DAT";

// Questions are drawn from the first 65,536 records at most: a record number is 16 bits. Records
// after these are never asked.
inline constexpr std::int64_t MaxDrawnRecords = 65536;

void AssignQuestionFile(const char* name);
// Opens read only; false when the file cannot be opened (missing, a folder, no access).
bool OpenQuestionFile();
// Whole records in the file; fatal when the length cannot be had.
std::int64_t QuestionRecordCount();
// Positions on record n; false (and nothing moved) when the file is not open.
bool SeekQuestion(std::int64_t n);
// Reads the record at the position into record and moves on by one; fatal on any failure.
void ReadQuestion(QuestionRecord& record);
bool CloseQuestionFile();
