#include "common/file_calls.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int RealOpenat(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}
// Reserves the blocks without changing the file's size, so that a rewrite that stops part way
// shows no zeros behind its end; where the file system cannot, the portable way (which extends
// the file) serves.
int RealFallocate(int fd, off_t offset, off_t length) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0) {
        return 0;
    }
    if (errno != EOPNOTSUPP) {
        return -1;
    }
    int err = ::posix_fallocate(fd, offset, length);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

}  // namespace

const FileSystemCalls RealFileSystem = {
    .Openat = RealOpenat,
    .Read = ::read,
    .Write = ::write,
    .Close = ::close,
    .Fsync = ::fsync,
    .Fstat = ::fstat,
    .Fstatat = ::fstatat,
    .Readlinkat = ::readlinkat,
    .Fchmod = ::fchmod,
    .Fchown = ::fchown,
    .Renameat = ::renameat,
    .Unlinkat = ::unlinkat,
    .Flock = ::flock,
    .Fallocate = RealFallocate,
    .Ftruncate = ::ftruncate,
    .FdOpenDir = ::fdopendir,
    .ReadDir = ::readdir,
    .CloseDir = ::closedir,
};

FileSystemCalls FileSystem = RealFileSystem;

bool WriteEverything(ssize_t (*write)(int, const void*, std::size_t), int fd,
                     std::string_view bytes, int* err, std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (err != nullptr) {
                *err = n < 0 ? errno : ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (written != nullptr) {
            *written += static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool WriteEverything(int fd, std::string_view bytes, int* err, std::size_t* written) {
    return WriteEverything(FileSystem.Write, fd, bytes, err, written);
}
