// Question records from any bytes, shown the way the question loop shows them, and read through
// the real file path. Whatever the bytes hold, the text stays inside the game window, the cursor
// stays in it, every cell shows a printable glyph, and a short read is error 100.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cp437.h"
#include "common/fatal_error.h"
#include "console/console.h"
#include "console/testing/memory_device.h"
#include "game/show_question.h"
#include "game_window_checks.h"
#include "questions/question_file.h"
#include "questions/question_record.h"

namespace {

constexpr std::int64_t RecordsShownAtMost = 4;

void CheckScreen() {
    CheckGameWindow();
    const TextScreen& screen = ConsoleScreen();
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            char32_t glyph = Cp437ToUnicode[screen.At(column, row).Char];
            Check(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph <= 0x9F),
                  "every cell shows a printable glyph, never a terminal control");
        }
    }
}

// The question screen as the question loop writes it, in a fresh game window.
void ShowRecord(const QuestionRecord& record) {
    PrepareGameWindow();
    for (int i = 1; i <= 4; ++i) {
        Check(AnswerText(record, i).Size() <= 30, "an answer shows at most 30 characters");
    }
    ShowQuestion(record);
    CheckScreen();
    // Each question line on its own leaves the cursor inside the window, too.
    PrepareGameWindow();
    WriteQuestionLine(record.QuestionLine1);
    CheckCursor();
    WriteQuestionLine(record.QuestionLine2);
    CheckCursor();
}

// A file descriptor holding the input, reachable by name through /proc.
int InputFile() {
    static int fd = -1;
    if (fd < 0) {
        fd = memfd_create("VORLAX.DAT", MFD_CLOEXEC);
        Check(fd >= 0, "memfd_create works");
    }
    return fd;
}

void ReadThroughFile(const std::uint8_t* data, std::size_t size) {
    int fd = InputFile();
    Check(ftruncate(fd, 0) == 0, "the scratch file can be emptied");
    Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
          "the scratch file takes the input");
    static char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);

    AssignQuestionFile(name);
    Check(OpenQuestionFile(), "a plain file opens");
    std::int64_t count = QuestionRecordCount();
    Check(count == static_cast<std::int64_t>(size / QuestionRecordSize),
          "records = length div 247");
    for (std::int64_t n = 0; n < count && n < RecordsShownAtMost; ++n) {
        Check(SeekQuestion(n), "positioning on an open file succeeds");
        QuestionRecord record{};
        ReadQuestion(record);
        Check(std::memcmp(&record, data + n * QuestionRecordSize, QuestionRecordSize) == 0,
              "the record read is the file's bytes");
        ShowRecord(record);
    }
    // Past the last whole record: a short read, which is error 100.
    Check(SeekQuestion(count), "positioning past the end succeeds");
    bool failed = false;
    try {
        QuestionRecord record{};
        ReadQuestion(record);
    } catch (const RuntimeError& error) {
        failed = true;
        Check(error.Code == ErrorDiskRead, "a short read is error 100");
    }
    Check(failed, "a read past the end fails");
    CloseQuestionFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryDevice device;
    ConsoleStart(device);

    // The first record of the bytes, padded with zeros when they are short.
    QuestionRecord record{};
    if (size > 0) {
        std::memcpy(&record, data, size < QuestionRecordSize ? size : QuestionRecordSize);
    }
    ShowRecord(record);

    ReadThroughFile(data, size);
    return 0;
}
