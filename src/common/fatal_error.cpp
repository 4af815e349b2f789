#include "common/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int ErrorCodeFromErrno(int err, IoDirection direction) {
    switch (err) {
        case ENOENT:
            return ErrorFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return ErrorTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ErrorAccessDenied;
        case EBADF:
            return ErrorInvalidHandle;
        default:
            // Anything else (EIO, ENOSPC, EDQUOT, EFBIG, ...) is a failure of the disk itself.
            return direction == IoDirection::Read ? ErrorDiskRead : ErrorDiskWrite;
    }
}

void Fatal(int code, const char* file, unsigned line) {
    RuntimeError error{code, {}};
    const char* slash = std::strrchr(file, '/');
    std::snprintf(error.Place, sizeof error.Place, "%s:%u", slash ? slash + 1 : file, line);
    throw error;
}

void FormatRuntimeError(const RuntimeError& error, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "Runtime error %03d at %s.", error.Code, error.Place);
}
