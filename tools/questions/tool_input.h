#pragma once
// Reading the tool's inputs. "-" stands for standard input. A question file is read record by
// record through a buffer of fixed size, so memory stays the same whatever the file's length;
// a source is read whole, up to a limit. Failures come back as a message naming the file.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "questions/question_record.h"

// A source longer than this is refused: 65,536 questions of the longest kind take about 20 MiB.
inline constexpr std::size_t MaxSourceBytes = 64 * 1024 * 1024;

// The name used in messages: "<stdin>" for "-", else the path as given.
std::string InputDisplayName(std::string_view path);

// Reads a whole source (or standard input); false with error set when it cannot, or when it is
// longer than MaxSourceBytes.
bool ReadWholeInput(std::string_view path, std::string& bytes, std::string& error);

// Opens path for reading (standard input for "-"); -1 with error set when it cannot, or when path
// is a folder.
int OpenInput(std::string_view path, std::string& error);

class RecordReader {
  public:
    RecordReader() = default;
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // False with error set when path cannot be opened or is a folder.
    bool Open(std::string_view path, std::string& error);

    // Makes the length known before reading: a pipe or a device is first copied into an
    // unnamed temporary file (in $TMPDIR, else /tmp), a plain file is taken as it is.
    bool MeasureLength(std::string& error);
    // The length found by MeasureLength.
    std::uint64_t Length() const { return length_; }

    // Reads the next whole record; false at the end (error left as it was) or on a failure
    // (error set).
    bool Next(QuestionRecord& record, std::string& error);
    // Bytes of a partial record after the last whole one, once Next has returned false.
    std::size_t PartialBytes() const { return filled_; }

  private:
    bool Fill(std::string& error);

    static constexpr std::size_t BufferRecords = 64;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::FILE* spool_ = nullptr;
    std::string name_;
    std::uint64_t length_ = 0;
    bool ended_ = false;
    unsigned char buffer_[BufferRecords * QuestionRecordSize] = {};
    std::size_t start_ = 0;   // first unread byte of buffer_
    std::size_t filled_ = 0;  // unread bytes from start_ on
};
