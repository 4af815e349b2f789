#pragma once
// Records as bytes, and what the game makes of each field.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_record.h"

// Whole records in a file's bytes; a partial last record is not counted.
std::int64_t WholeRecordCount(std::string_view fileBytes);
// Record n (from 0) of the bytes; n must be below WholeRecordCount.
QuestionRecord RecordAt(std::string_view fileBytes, std::int64_t n);
// The file bytes of records back to back.
std::string RecordsToBytes(const std::vector<QuestionRecord>& records);

// "0x1B" for naming a byte in a message.
std::string HexByte(unsigned char byte);

// The field names used in messages: "question line 1", "answer 3".
inline constexpr const char* FieldNames[6] = {"question line 1", "question line 2", "answer 1",
                                              "answer 2",        "answer 3",        "answer 4"};
// Length byte, capacity and shown characters of field i (0 to 5, in record order).
struct FieldView {
    std::uint8_t LengthByte;
    std::size_t Capacity;
    std::string_view Shown;  // at most Capacity characters
};
FieldView FieldOf(const QuestionRecord& record, int i);

// "length byte 61 is over its capacity of 60; the game shows its first 60 characters".
std::string OverCapacityText(const FieldView& field);
