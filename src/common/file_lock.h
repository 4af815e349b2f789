#pragma once
// An exclusive lock for one update of a shared file, taken on the file itself so that it also
// serves a file rewritten in place, with a bounded wait. Through FileSystem (common/file_calls.h).

// Takes an exclusive lock (flock) on the file called name in folder (a descriptor from
// OpenFolderOf, common/safe_file_writer.h), waiting at most waitMs, and returns its descriptor,
// open for reading; the lock is released by closing it (ReleaseFileLock). The name is opened
// without following a link (IsLink). Once the lock is held, the name is looked up again (fstatat,
// no link followed) and must still stand for the locked file: one replaced by a rename while
// waiting is opened again, so the lock is on the file that the name stands for now. When the file
// is missing and createMissing is set, it is created empty (0666 less the umask). err is the
// errno of the failed call, or EINVAL when the file is not a plain one.
enum class LockOutcome { Locked, Missing, CannotRead, IsLink, NotPlainFile, TimedOut, Failed };
LockOutcome LockFileExclusive(int folder, const char* name, int waitMs, bool createMissing, int& fd,
                              int& err);
void ReleaseFileLock(int& fd);
