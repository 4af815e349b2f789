#include "common/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "common/file_calls.h"

namespace {

double SecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

void SleepMs(long durationMs) {
    timespec pause{durationMs / 1000, (durationMs % 1000) * 1'000'000L};
    ::nanosleep(&pause, nullptr);
}

}  // namespace

LockOutcome LockFileExclusive(int folder, const char* name, int waitMs, bool createMissing, int& fd,
                              int& err) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const int readFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        fd = FileSystem.Openat(folder, name, readFlags, 0);
        if (fd < 0 && errno == ENOENT && createMissing) {
            fd = FileSystem.Openat(folder, name, readFlags | O_CREAT | O_EXCL, 0666);  // less umask
            if (fd < 0 && errno == EEXIST) {
                continue;  // made by another writer meanwhile: open that one
            }
            if (fd < 0) {
                err = errno;
                return LockOutcome::Failed;
            }
        }
        if (fd < 0) {
            err = errno;
            return err == ENOENT                   ? LockOutcome::Missing
                   : err == ELOOP                  ? LockOutcome::IsLink
                   : err == EACCES || err == EPERM ? LockOutcome::CannotRead
                                                   : LockOutcome::Failed;
        }
        struct stat info {};
        bool looked = FileSystem.Fstat(fd, &info) == 0;
        if (!looked || !S_ISREG(info.st_mode)) {
            err = looked ? EINVAL : errno;  // errno holds nothing of this when fstat succeeded
            ReleaseFileLock(fd);
            return LockOutcome::NotPlainFile;
        }
        long pauseMs = 1;
        while (FileSystem.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            if (err != EWOULDBLOCK) {
                ReleaseFileLock(fd);
                return LockOutcome::Failed;
            }
            double leftMs = waitMs - SecondsSince(start) * 1000.0;
            if (leftMs <= 0) {
                ReleaseFileLock(fd);
                return LockOutcome::TimedOut;
            }
            // Pauses from 1 ms doubling to 50 ms: a short save is seen at once, a long wait
            // costs a few wake-ups a second.
            SleepMs(pauseMs < leftMs ? pauseMs : static_cast<long>(leftMs) + 1);
            pauseMs = pauseMs < 32 ? pauseMs * 2 : 50;
        }
        // A save that held the lock may have renamed a new file over the one locked here, and
        // another user may have put something else by that name (or taken it away).
        struct stat now {};
        if (FileSystem.Fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
            err = errno;
            ReleaseFileLock(fd);
            return LockOutcome::Failed;
        }
        if (now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
            return LockOutcome::Locked;
        }
        ReleaseFileLock(fd);
    }
}

void ReleaseFileLock(int& fd) {
    if (fd >= 0) {
        FileSystem.Close(fd);  // closing the last descriptor releases the lock
        fd = -1;
    }
}
