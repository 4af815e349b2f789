#pragma once
// Fatal input and output failures: the run stops at once and reports
// "Runtime error NNN at PLACE." with NNN as its exit status.

#include <cstddef>

// Error codes, as the game has always reported them.
enum ErrorCode : int {
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorTooManyOpenFiles = 4,
    ErrorAccessDenied = 5,
    ErrorInvalidHandle = 6,
    ErrorDiskRead = 100,
    ErrorDiskWrite = 101,
    ErrorFileNotOpen = 103,
};

enum class IoDirection { Read, Write };

// Maps an operating-system error (errno) to the game's error code.
int ErrorCodeFromErrno(int err, IoDirection direction);

struct RuntimeError {
    int Code;
    char Place[96];
};

// Stops the run: throws RuntimeError naming the calling source file and line.
[[noreturn]] void Fatal(int code, const char* file = __builtin_FILE(),
                        unsigned line = __builtin_LINE());

// "Runtime error 100 at question_file.cpp:42." into buffer.
void FormatRuntimeError(const RuntimeError& error, char* buffer, std::size_t size);
