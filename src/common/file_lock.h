#pragma once
// An exclusive lock for one update of a shared file, taken on the file itself so that it also
// serves a file rewritten in place, with a bounded wait. Through FileSystem (common/file_calls.h).

// Takes an exclusive lock (flock) on the file at path, waiting at most waitMs, and returns its
// descriptor, open for reading; the lock is released by closing it (ReleaseFileLock). A file
// replaced by a rename while waiting is opened again, so the lock is on the file now at path.
// When the file is missing and createMissing is set, it is created empty (0666 less the umask).
enum class LockOutcome { Locked, Missing, CannotRead, NotPlainFile, TimedOut, Failed };
LockOutcome LockFileExclusive(const char* path, int waitMs, bool createMissing, int& fd, int& err);
void ReleaseFileLock(int& fd);
