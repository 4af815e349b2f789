#pragma once
// The system calls of every file the game and its tools write, in one table, so that a test can
// make any one of them fail. Files are reached through the descriptor of their folder: the table
// covers openat, read, write, close, fsync (of files and of folders), fstat, fstatat, readlinkat,
// fchmod, fchown, renameat, unlinkat, flock, posix_fallocate, ftruncate, and fdopendir, readdir
// and closedir (to find a killed save's leftovers). Not covered, since they cannot fail or fail
// nothing a test could act on: umask (read and restored), getrlimit, getrandom (the temporary
// file's name falls back on the clock) and the sleep of a bounded wait for a lock.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

struct FileSystemCalls {
    int (*Openat)(int folder, const char* path, int flags, mode_t mode);
    ssize_t (*Read)(int fd, void* buffer, std::size_t size);
    ssize_t (*Write)(int fd, const void* bytes, std::size_t size);
    int (*Close)(int fd);
    int (*Fsync)(int fd);
    int (*Fstat)(int fd, struct stat* info);
    int (*Fstatat)(int folder, const char* path, struct stat* info, int flags);
    ssize_t (*Readlinkat)(int folder, const char* path, char* buffer, std::size_t size);
    int (*Fchmod)(int fd, mode_t mode);
    int (*Fchown)(int fd, uid_t owner, gid_t group);
    int (*Renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*Unlinkat)(int folder, const char* path, int flags);
    int (*Flock)(int fd, int operation);
    int (*Fallocate)(int fd, off_t offset, off_t length);  // -1 with errno on failure
    int (*Ftruncate)(int fd, off_t length);
    DIR* (*FdOpenDir)(int fd);  // takes fd over: closedir closes it
    dirent* (*ReadDir)(DIR* folder);
    int (*CloseDir)(DIR* folder);
};

extern const FileSystemCalls RealFileSystem;

// The calls in use. A global because the file layers of the game and the tool call through it
// from everywhere; tests and the reliability helper swap entries and put RealFileSystem back.
extern FileSystemCalls FileSystem;

// The one write-everything loop: writes all of bytes with write, again after a short write or an
// interruption. False with err (when given) set to the errno when a write fails or takes nothing
// (ENOSPC then). written (when given) counts the bytes that went out.
bool WriteEverything(ssize_t (*write)(int, const void*, std::size_t), int fd,
                     std::string_view bytes, int* err = nullptr, std::size_t* written = nullptr);

// The same through FileSystem.Write.
bool WriteEverything(int fd, std::string_view bytes, int* err = nullptr,
                     std::size_t* written = nullptr);
