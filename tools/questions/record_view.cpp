#include "tools/questions/record_view.h"

#include <cstdio>
#include <cstring>

std::int64_t WholeRecordCount(std::string_view fileBytes) {
    return static_cast<std::int64_t>(fileBytes.size() / QuestionRecordSize);
}

QuestionRecord RecordAt(std::string_view fileBytes, std::int64_t n) {
    QuestionRecord record{};
    std::memcpy(&record, fileBytes.data() + static_cast<std::size_t>(n) * QuestionRecordSize,
                QuestionRecordSize);
    return record;
}

std::string RecordsToBytes(const std::vector<QuestionRecord>& records) {
    std::string bytes(records.size() * QuestionRecordSize, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::memcpy(bytes.data() + i * QuestionRecordSize, &records[i], QuestionRecordSize);
    }
    return bytes;
}

namespace {

template <std::size_t N>
FieldView ViewOf(const ShortString<N>& field) {
    return {field.Length, N, field.View()};
}

}  // namespace

FieldView FieldOf(const QuestionRecord& record, int i) {
    switch (i) {
        case 0:
            return ViewOf(record.QuestionLine1);
        case 1:
            return ViewOf(record.QuestionLine2);
        case 2:
            return ViewOf(record.Answer1);
        case 3:
            return ViewOf(record.Answer2);
        case 4:
            return ViewOf(record.Answer3);
        default:
            return ViewOf(record.Answer4);
    }
}

std::string OverCapacityText(const FieldView& field) {
    return "length byte " + std::to_string(field.LengthByte) + " is over its capacity of " +
           std::to_string(field.Capacity) + "; the game shows its first " +
           std::to_string(field.Capacity) + " characters";
}

std::string HexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}
