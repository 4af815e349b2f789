#include "questions/question_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal_error.h"
#include "common/plain_file.h"

// The one question file of a run, opened by RunGame and read by the question loop.
RecordFile QuestionFile;

void AssignQuestionFile(const char* name) {
    QuestionFile = RecordFile{};
    QuestionFile.Name = name;
}

bool OpenQuestionFile() {
    int fd = KeepIfPlainFile(::open(QuestionFile.Name, PlainFileReadFlags));
    if (fd < 0) {
        return false;
    }
    QuestionFile.Descriptor = fd;
    QuestionFile.Position = 0;
    return true;
}

std::int64_t QuestionRecordCount() {
    struct stat info {};
    if (QuestionFile.Descriptor < 0) {
        Fatal(ErrorFileNotOpen);
    }
    if (::fstat(QuestionFile.Descriptor, &info) != 0) {
        Fatal(ErrorCodeFromErrno(errno, IoDirection::Read));
    }
    return static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(QuestionRecordSize);
}

bool SeekQuestion(std::int64_t n) {
    if (QuestionFile.Descriptor < 0 || n < 0) {
        return false;
    }
    QuestionFile.Position = n;
    return true;
}

void ReadQuestion(QuestionRecord& record) {
    if (QuestionFile.Descriptor < 0) {
        Fatal(ErrorFileNotOpen);
    }
    unsigned char bytes[QuestionRecordSize];
    std::size_t got = 0;
    off_t offset =
        static_cast<off_t>(QuestionFile.Position * static_cast<std::int64_t>(QuestionRecordSize));
    while (got < sizeof bytes) {
        ssize_t n = ::pread(QuestionFile.Descriptor, bytes + got, sizeof bytes - got,
                            offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fatal(ErrorCodeFromErrno(errno, IoDirection::Read));
        }
        if (n == 0) {
            Fatal(ErrorDiskRead);  // at or past the end: a short record
        }
        got += static_cast<std::size_t>(n);
    }
    std::memcpy(&record, bytes, sizeof bytes);
    ++QuestionFile.Position;
}

bool CloseQuestionFile() {
    if (QuestionFile.Descriptor < 0) {
        return false;
    }
    int result = ::close(QuestionFile.Descriptor);
    QuestionFile.Descriptor = -1;
    return result == 0;
}
