#include "common/safe_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/file_calls.h"

namespace {

constexpr int MaxLinkHops = 40;  // as the kernel's own limit on a chain of links

bool CopyPath(const char* from, char (&to)[PATH_MAX]) {
    std::size_t length = std::strlen(from);
    if (length == 0 || length >= sizeof to) {
        return false;
    }
    std::memcpy(to, from, length + 1);
    return true;
}

void FolderOf(const char* path, char (&folder)[PATH_MAX]) {
    std::strcpy(folder, ".");
    const char* slash = std::strrchr(path, '/');
    if (slash == path) {
        std::strcpy(folder, "/");
    } else if (slash != nullptr && static_cast<std::size_t>(slash - path) < sizeof folder) {
        std::size_t length = static_cast<std::size_t>(slash - path);
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Makes a finished rename durable; a failure changes nothing the caller could act on.
void SyncFolderOf(const char* path) {
    char folder[PATH_MAX];
    FolderOf(path, folder);
    int fd = FileSystem.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        FileSystem.Fsync(fd);
        FileSystem.Close(fd);
    }
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

WriteResult Failure(WriteStep step, int err, bool inPlace = false, bool changed = false) {
    WriteResult result;
    result.Failed = step;
    result.Error = err;
    result.InPlace = inPlace;
    result.OldContentChanged = changed;
    return result;
}

bool FolderRefusesNewFile(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// The descriptor number in "/dev/fd/N", "/proc/self/fd/N" or "/proc/<this pid>/fd/N"; -1 else.
int DescriptorInPath(const char* path) {
    char ownProc[40];
    std::snprintf(ownProc, sizeof ownProc, "/proc/%ld/fd/", static_cast<long>(::getpid()));
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", static_cast<const char*>(ownProc)}) {
        std::size_t length = std::strlen(prefix);
        if (std::strncmp(path, prefix, length) != 0 || path[length] == '\0') {
            continue;
        }
        long number = 0;
        for (const char* digit = path + length; *digit != '\0'; ++digit) {
            if (*digit < '0' || *digit > '9' || number > INT_MAX / 10) {
                return -1;
            }
            number = number * 10 + (*digit - '0');
        }
        return static_cast<int>(number);
    }
    return -1;
}

// This process's open descriptor that path names, directly or through links (/dev/stdout is a
// link to /proc/self/fd/1); -1 when it names none.
int OwnDescriptorOf(const char* path) {
    char current[PATH_MAX];
    if (!CopyPath(path, current)) {
        return -1;
    }
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        int fd = DescriptorInPath(current);
        if (fd >= 0) {
            struct stat info {};
            return FileSystem.Fstat(fd, &info) == 0 ? fd : -1;
        }
        struct stat info {};
        if (FileSystem.Lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) {
            return -1;
        }
        char link[PATH_MAX];
        ssize_t length = FileSystem.Readlink(current, link, sizeof link - 1);
        if (length <= 0) {
            return -1;
        }
        link[length] = '\0';
        if (link[0] == '/') {
            std::memcpy(current, link, static_cast<std::size_t>(length) + 1);
        } else {
            char folder[PATH_MAX];
            FolderOf(current, folder);
            if (std::snprintf(current, sizeof current, "%s/%s", folder, link) >=
                static_cast<int>(sizeof current)) {
                return -1;
            }
        }
    }
    return -1;
}

// Writes to a stream as it stands: a device, a pipe, a terminal, or a descriptor handed over.
WriteResult WriteStream(int fd, std::string_view bytes, bool closeAfter) {
    int err = 0;
    bool ok = WriteEverything(fd, bytes, &err);
    if (closeAfter) {
        if (FileSystem.Close(fd) != 0 && ok) {
            return Failure(WriteStep::Close, errno, true);
        }
    }
    return ok ? WriteResult{.InPlace = true} : Failure(WriteStep::Write, err, true);
}

// Room first, then the bytes from the start, then the cut to the new length.
WriteResult WriteInPlace(const char* target, std::string_view bytes) {
    int fd = FileSystem.Open(target, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return Failure(WriteStep::Open, errno, true);
    }
    struct stat info {};
    if (FileSystem.Fstat(fd, &info) != 0) {
        int err = errno;
        FileSystem.Close(fd);
        return Failure(WriteStep::Open, err, true);
    }
    if (!S_ISREG(info.st_mode)) {
        FileSystem.Close(fd);
        return Failure(WriteStep::NotPlainFile, EINVAL, true);
    }
    off_t size = static_cast<off_t>(bytes.size());
    if (size > 0 && FileSystem.Fallocate(fd, 0, size) != 0) {
        int err = errno;
        FileSystem.Close(fd);
        return Failure(WriteStep::Reserve, err, true);
    }
    int err = 0;
    std::size_t written = 0;
    WriteStep failed = WriteStep::None;
    if (!WriteEverything(fd, bytes, &err, &written)) {
        failed = WriteStep::Write;
    } else if (FileSystem.Fsync(fd) != 0) {
        failed = WriteStep::Sync;
        err = errno;
    } else if (info.st_size > size &&
               (FileSystem.Ftruncate(fd, size) != 0 || FileSystem.Fsync(fd) != 0)) {
        failed = WriteStep::Truncate;
        err = errno;
    }
    bool changed = written > 0;
    if (FileSystem.Close(fd) != 0 && failed == WriteStep::None) {
        failed = WriteStep::Close;
        err = errno;
    }
    if (failed != WriteStep::None) {
        return Failure(failed, err, true, changed);
    }
    return WriteResult{.InPlace = true};
}

// True when the target may not be written: no write bit at all (which even root keeps to), or
// the system refuses to open it for writing.
bool IsReadOnly(const char* target, const struct stat& info, int& err) {
    if ((info.st_mode & 0222) == 0) {
        err = EACCES;
        return true;
    }
    int probe = FileSystem.Open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (probe < 0) {
        err = errno;
        return true;
    }
    FileSystem.Close(probe);
    return false;
}

}  // namespace

bool LinksOutsideItsFolder(const char* path) {
    struct stat info {};
    if (FileSystem.Lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    char target[PATH_MAX];
    char folder[PATH_MAX];
    char realFolder[PATH_MAX];
    FolderOf(path, folder);
    if (FileSystem.Realpath(path, target) == nullptr ||
        FileSystem.Realpath(folder, realFolder) == nullptr) {
        return true;
    }
    std::size_t length = std::strlen(realFolder);
    if (length == 1) {  // the root folder holds everything
        return false;
    }
    return std::strncmp(target, realFolder, length) != 0 || target[length] != '/';
}

WriteResult WriteFileSafely(const char* path, std::string_view bytes,
                            const SafeWriteOptions& options) {
    if (options.StreamNonRegular) {
        int own = OwnDescriptorOf(path);
        if (own >= 0) {
            return WriteStream(own, bytes, false);
        }
    }
    char target[PATH_MAX];
    struct stat link {};
    if (FileSystem.Lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (options.StayInFolder && LinksOutsideItsFolder(path)) {
            return Failure(WriteStep::LinksOutside, ELOOP);
        }
        if (FileSystem.Realpath(path, target) == nullptr) {
            return Failure(WriteStep::Resolve, errno);
        }
    } else if (!CopyPath(path, target)) {
        return Failure(WriteStep::Resolve, ENAMETOOLONG);
    }

    struct stat old {};
    bool hadOld = FileSystem.Stat(target, &old) == 0;
    if (!hadOld && errno != ENOENT) {
        return Failure(WriteStep::Resolve, errno);
    }
    if (hadOld) {
        if (S_ISDIR(old.st_mode)) {
            return Failure(WriteStep::IsFolder, EISDIR);
        }
        if (!S_ISREG(old.st_mode)) {
            if (!options.StreamNonRegular) {
                return Failure(WriteStep::NotPlainFile, EINVAL);
            }
            // Renaming a file over a device or pipe would replace the device itself.
            int fd = FileSystem.Open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
            if (fd < 0) {
                return Failure(WriteStep::Open, errno, true);
            }
            return WriteStream(fd, bytes, true);
        }
        int err = 0;
        if (options.RefuseReadOnly && IsReadOnly(target, old, err)) {
            return Failure(WriteStep::ReadOnly, err);
        }
        if (options.InPlaceFallback && old.st_nlink > 1) {
            return WriteInPlace(target, bytes);  // a rename would part the other links from it
        }
    }

    char temp[PATH_MAX];
    if (std::snprintf(temp, sizeof temp, "%s%s", target, options.TempSuffix) >=
        static_cast<int>(sizeof temp)) {
        return options.InPlaceFallback && hadOld ? WriteInPlace(target, bytes)
                                                 : Failure(WriteStep::CreateTemp, ENAMETOOLONG);
    }
    int fd = FileSystem.MakeTemp(temp);
    if (fd < 0) {
        int err = errno;
        if (options.InPlaceFallback && hadOld && FolderRefusesNewFile(err)) {
            return WriteInPlace(target, bytes);
        }
        return Failure(WriteStep::CreateTemp, err);
    }
    auto tell = [&](const char* name) {
        if (options.TempFileHook != nullptr) {
            options.TempFileHook(AT_FDCWD, name);
        }
    };
    tell(temp);
    auto abandon = [&](WriteStep step, int err) {
        FileSystem.Close(fd);
        FileSystem.Unlink(temp);
        tell(nullptr);
        return Failure(step, err);
    };
    if (hadOld) {
        struct stat made {};
        if (FileSystem.Fstat(fd, &made) != 0) {
            return abandon(WriteStep::Permissions, errno);
        }
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            FileSystem.Fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (options.InPlaceFallback) {
                // Another user's file (or a group not ours): only in place does it stay theirs.
                FileSystem.Close(fd);
                FileSystem.Unlink(temp);
                tell(nullptr);
                return WriteInPlace(target, bytes);
            }
            // Otherwise the new file is the writer's own, as any file it makes.
        }
        if (FileSystem.Fchmod(fd, old.st_mode & 07777) != 0) {
            return abandon(WriteStep::Permissions, errno);
        }
    } else if (FileSystem.Fchmod(fd, NewFileMode()) != 0) {
        return abandon(WriteStep::Permissions, errno);
    }

    int err = 0;
    if (!WriteEverything(fd, bytes, &err)) {
        return abandon(WriteStep::Write, err);
    }
    if (FileSystem.Fsync(fd) != 0) {
        return abandon(WriteStep::Sync, errno);
    }
    if (FileSystem.Close(fd) != 0) {
        err = errno;
        FileSystem.Unlink(temp);
        tell(nullptr);
        return Failure(WriteStep::Close, err);
    }
    if (FileSystem.Rename(temp, target) != 0) {
        err = errno;
        FileSystem.Unlink(temp);
        tell(nullptr);
        return Failure(WriteStep::Replace, err);
    }
    tell(nullptr);
    SyncFolderOf(target);
    return WriteResult{};
}

void RemoveStaleTempFiles(const char* target, const char* tempSuffix, int ageSeconds) {
    char resolved[PATH_MAX];
    if (FileSystem.Realpath(target, resolved) == nullptr && !CopyPath(target, resolved)) {
        return;
    }
    char prefix[PATH_MAX];
    std::size_t suffixLength = std::strlen(tempSuffix);
    while (suffixLength > 0 && tempSuffix[suffixLength - 1] == 'X') {
        --suffixLength;
    }
    std::size_t randomLength = std::strlen(tempSuffix) - suffixLength;
    if (std::snprintf(prefix, sizeof prefix, "%s%.*s", BaseName(resolved),
                      static_cast<int>(suffixLength),
                      tempSuffix) >= static_cast<int>(sizeof prefix)) {
        return;
    }
    char folder[PATH_MAX];
    FolderOf(resolved, folder);
    DIR* listing = FileSystem.OpenDir(folder);
    if (listing == nullptr) {
        return;
    }
    std::size_t prefixLength = std::strlen(prefix);
    std::time_t now = std::time(nullptr);
    while (dirent* entry = FileSystem.ReadDir(listing)) {
        if (std::strncmp(entry->d_name, prefix, prefixLength) != 0 ||
            std::strlen(entry->d_name) != prefixLength + randomLength) {
            continue;
        }
        char path[PATH_MAX];
        if (std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) >=
            static_cast<int>(sizeof path)) {
            continue;
        }
        struct stat info {};
        if (FileSystem.Lstat(path, &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime > ageSeconds) {
            FileSystem.Unlink(path);
        }
    }
    FileSystem.CloseDir(listing);
}
