#include "common/safe_file_writer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/file_calls.h"

namespace {

constexpr int MaxLinkHops = 40;     // as the kernel's own limit on a chain of links
constexpr int TempNameTries = 100;  // names already taken in a row before giving up (EEXIST)

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int WriteFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Opens the folder part of path (all before its last slash; "." when there is none), relative to
// base, and sets name to the part behind it.
int OpenFolderAt(int base, const char* path, const char*& name) {
    const char* slash = std::strrchr(path, '/');
    name = slash == nullptr ? path : slash + 1;
    char folder[PATH_MAX] = ".";
    if (slash == path) {
        std::strcpy(folder, "/");
    } else if (slash != nullptr) {
        std::size_t length = static_cast<std::size_t>(slash - path);
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    int fd = FileSystem.Openat(base, folder, FolderFlags, 0);
    if (fd < 0 && errno == EACCES) {
        fd = FileSystem.Openat(base, folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
    return fd;
}

// The number of X's that end a temporary suffix: the characters a random name fills in.
std::size_t RandomLength(const char* suffix) {
    std::size_t length = std::strlen(suffix);
    std::size_t count = 0;
    while (count < length && suffix[length - 1 - count] == 'X') {
        ++count;
    }
    return count;
}

// Puts random letters and digits into the last count characters of name, as mkstemp does.
void FillRandom(char* name, std::size_t count) {
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t calls = 0;
    std::uint8_t random[64];
    count = count < sizeof random ? count : sizeof random;
    if (::getrandom(random, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
        // No entropy yet (early boot): the clock, the process and a count still differ per try.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                            (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                            (static_cast<std::uint64_t>(::getpid()) << 12) ^ ++calls;
        for (std::size_t i = 0; i < count; ++i) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            random[i] = static_cast<std::uint8_t>(mix >> 56);
        }
    }
    char* at = name + std::strlen(name) - count;
    for (std::size_t i = 0; i < count; ++i) {
        at[i] = Characters[random[i] % (sizeof Characters - 1)];
    }
}

// Makes a new file name + suffix in folder, never through a link and never one that exists, and
// opens it for writing (mode 0600 until the caller sets it). temp gets its name.
int MakeTempAt(int folder, const char* name, const char* suffix, char (&temp)[PATH_MAX]) {
    if (std::snprintf(temp, sizeof temp, "%s%s", name, suffix) >= static_cast<int>(sizeof temp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int attempt = 0; attempt < TempNameTries; ++attempt) {
        FillRandom(temp, RandomLength(suffix));
        int fd = FileSystem.Openat(folder, temp, WriteFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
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

// True when size bytes may be written from the start of a file under the process's file-size
// limit. A write at an offset at or beyond the limit fails with EFBIG even inside the file's
// current size, so a rewrite in place that crossed it would stop part way.
bool FitsFileSizeLimit(std::size_t size) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           size <= limit.rlim_cur;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in folder still stands for the file open as fd.
bool NameStandsFor(int folder, const char* name, int fd) {
    struct stat named {
    }, open{};
    return FileSystem.Fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileSystem.Fstat(fd, &open) == 0 && SameFile(named, open);
}

// Opens the existing file name for writing, without following a link, and makes sure it is the
// file looked at before (expected). None, with fd and its fstat in info; or the failed step.
WriteStep OpenLookedAt(int folder, const char* name, const struct stat& expected, int& fd,
                       struct stat& info, int& err) {
    fd = FileSystem.Openat(folder, name, WriteFlags | O_NONBLOCK, 0);
    if (fd < 0) {
        err = errno;
        return err == ELOOP ? WriteStep::IsLink : WriteStep::Open;
    }
    WriteStep step = WriteStep::None;
    if (FileSystem.Fstat(fd, &info) != 0) {
        err = errno;
        step = WriteStep::Open;
    } else if (!SameFile(info, expected)) {
        err = EAGAIN;
        step = WriteStep::Replaced;
    }
    if (step != WriteStep::None) {
        FileSystem.Close(fd);
        fd = -1;
    }
    return step;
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
// link to /proc/self/fd/1); -1 when it names none. Only a descriptor of this process is written
// this way, checked with fstat, so nothing decided here is looked up again.
int OwnDescriptorOf(const char* path) {
    char current[PATH_MAX];
    if (std::snprintf(current, sizeof current, "%s", path) >= static_cast<int>(sizeof current)) {
        return -1;
    }
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        int fd = DescriptorInPath(current);
        if (fd >= 0) {
            struct stat info {};
            return FileSystem.Fstat(fd, &info) == 0 ? fd : -1;
        }
        struct stat info {};
        if (FileSystem.Fstatat(AT_FDCWD, current, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(info.st_mode)) {
            return -1;
        }
        char link[PATH_MAX];
        ssize_t length = FileSystem.Readlinkat(AT_FDCWD, current, link, sizeof link - 1);
        if (length <= 0) {
            return -1;
        }
        // A relative link is read from the folder that holds it.
        const char* slash = std::strrchr(current, '/');
        std::size_t keep =
            link[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - current) + 1;
        if (keep + static_cast<std::size_t>(length) >= sizeof current) {
            return -1;
        }
        std::memcpy(current + keep, link, static_cast<std::size_t>(length));
        current[keep + static_cast<std::size_t>(length)] = '\0';
    }
    return -1;
}

// Follows the links at name to the file they end at (a missing file ends them too): folder and
// name then stand for that file. Each link is read once, through the folder that holds it, and
// the folder its target names is opened from there. False with errno when a link cannot be read
// or leads into no folder.
bool FollowLinks(int& folder, const char*& name, char (&links)[2][PATH_MAX]) {
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat info {};
        if (FileSystem.Fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        char* link = links[hop % 2];  // name may lie in the other one
        ssize_t length = FileSystem.Readlinkat(folder, name, link, PATH_MAX - 1);
        if (length <= 0) {
            errno = length == 0 ? ENOENT : errno;
            return false;
        }
        link[length] = '\0';
        const char* next = nullptr;
        int nextFolder = OpenFolderAt(folder, link, next);
        if (nextFolder < 0) {
            return false;
        }
        FileSystem.Close(folder);
        folder = nextFolder;
        name = next;
    }
    errno = ELOOP;
    return false;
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

// A device, pipe or terminal called name in folder; renaming a file over it would replace the
// device itself. The open waits for a pipe's reader, as any writer to a pipe does.
WriteResult WriteStreamAt(int folder, const char* name, std::string_view bytes) {
    int fd = FileSystem.Openat(folder, name, WriteFlags, 0);
    if (fd < 0) {
        return Failure(errno == ELOOP ? WriteStep::IsLink : WriteStep::Open, errno, true);
    }
    struct stat info {};
    if (FileSystem.Fstat(fd, &info) != 0) {
        int err = errno;
        FileSystem.Close(fd);
        return Failure(WriteStep::Open, err, true);
    }
    if (S_ISREG(info.st_mode)) {  // a file by now: written as a stream, it would be torn
        FileSystem.Close(fd);
        return Failure(WriteStep::Replaced, EAGAIN, true);
    }
    return WriteStream(fd, bytes, true);
}

// The existing file old, called name in folder, rewritten in place: the very file looked at (and
// locked), opened afresh for writing and checked. Room first, then the bytes from the start, then
// the cut to the new length.
WriteResult WriteInPlace(int folder, const char* name, const struct stat& old,
                         std::string_view bytes) {
    int fd = -1;
    int err = 0;
    struct stat info {};
    WriteStep opened = OpenLookedAt(folder, name, old, fd, info, err);
    if (opened != WriteStep::None) {
        return Failure(opened, err, true);
    }
    off_t size = static_cast<off_t>(bytes.size());
    if (size > 0 && FileSystem.Fallocate(fd, 0, size) != 0) {
        int err = errno;
        FileSystem.Close(fd);
        return Failure(WriteStep::Reserve, err, true);
    }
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
// the system refuses to open it for writing. step tells why when it is not the mode.
bool IsReadOnly(int folder, const char* name, const struct stat& old, WriteStep& step, int& err) {
    step = WriteStep::ReadOnly;
    if ((old.st_mode & 0222) == 0) {
        err = EACCES;
        return true;
    }
    int probe = -1;
    struct stat info {};
    WriteStep opened = OpenLookedAt(folder, name, old, probe, info, err);
    if (opened != WriteStep::None) {
        step = opened == WriteStep::Open ? WriteStep::ReadOnly : opened;
        return true;
    }
    FileSystem.Close(probe);
    return false;
}

}  // namespace

int OpenFolderOf(const char* path, const char*& name) {
    return OpenFolderAt(AT_FDCWD, path, name);
}

WriteResult WriteFileAt(int folder, const char* name, std::string_view bytes,
                        const SafeWriteOptions& options, int lockedFd) {
    if (name[0] == '\0') {
        return Failure(WriteStep::IsFolder, EISDIR);  // a path that ends in a slash
    }
    if (std::strchr(name, '/') != nullptr) {
        return Failure(WriteStep::Resolve, EINVAL);
    }
    struct stat old {};
    bool hadOld = FileSystem.Fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!hadOld && errno != ENOENT) {
        return Failure(WriteStep::Resolve, errno);
    }
    if (hadOld && S_ISLNK(old.st_mode)) {
        return Failure(WriteStep::IsLink, ELOOP);
    }
    if (lockedFd >= 0) {
        struct stat locked {};
        if (FileSystem.Fstat(lockedFd, &locked) != 0) {
            return Failure(WriteStep::Resolve, errno);
        }
        if (!hadOld || !SameFile(old, locked)) {
            return Failure(WriteStep::Replaced, EAGAIN);
        }
    }
    if (hadOld) {
        if (S_ISDIR(old.st_mode)) {
            return Failure(WriteStep::IsFolder, EISDIR);
        }
        if (!S_ISREG(old.st_mode)) {
            if (!options.StreamNonRegular) {
                return Failure(WriteStep::NotPlainFile, EINVAL);
            }
            return WriteStreamAt(folder, name, bytes);
        }
        WriteStep step = WriteStep::None;
        int err = 0;
        if (options.RefuseReadOnly && IsReadOnly(folder, name, old, step, err)) {
            return Failure(step, err);
        }
    }
    if (!FitsFileSizeLimit(bytes.size())) {
        return Failure(WriteStep::Reserve, EFBIG);  // before anything is made or changed
    }
    if (hadOld && options.InPlaceFallback && old.st_nlink > 1) {
        return WriteInPlace(folder, name, old, bytes);  // a rename would part the links
    }

    char temp[PATH_MAX];
    int fd = MakeTempAt(folder, name, options.TempSuffix, temp);
    if (fd < 0) {
        int err = errno;
        if (options.InPlaceFallback && hadOld && FolderRefusesNewFile(err)) {
            return WriteInPlace(folder, name, old, bytes);
        }
        return Failure(WriteStep::CreateTemp, err);
    }
    auto tell = [&](const char* made) {
        if (options.TempFileHook != nullptr) {
            options.TempFileHook(folder, made);
        }
    };
    tell(temp);
    // The temporary file is given up: removed, and no longer announced.
    auto discard = [&] {
        FileSystem.Unlinkat(folder, temp, 0);
        tell(nullptr);
    };
    auto abandon = [&](WriteStep step, int err) {
        FileSystem.Close(fd);
        discard();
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
                discard();
                return WriteInPlace(folder, name, old, bytes);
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
        discard();
        return Failure(WriteStep::Close, err);
    }
    // The rename replaces whatever the name stands for now: with a lock, only the file locked.
    if (lockedFd >= 0 && !NameStandsFor(folder, name, lockedFd)) {
        discard();
        return Failure(WriteStep::Replaced, EAGAIN);
    }
    if (FileSystem.Renameat(folder, temp, folder, name) != 0) {
        err = errno;
        discard();
        return Failure(WriteStep::Replace, err);
    }
    tell(nullptr);
    FileSystem.Fsync(folder);  // makes the rename durable; a failure changes nothing to act on
    return WriteResult{};
}

WriteResult WriteFileSafely(const char* path, std::string_view bytes,
                            const SafeWriteOptions& options) {
    if (options.StreamNonRegular) {
        int own = OwnDescriptorOf(path);
        if (own >= 0) {
            return WriteStream(own, bytes, false);
        }
    }
    const char* name = nullptr;
    int folder = OpenFolderOf(path, name);
    if (folder < 0) {
        return Failure(WriteStep::CreateTemp, errno);  // no folder to make the new file in
    }
    char links[2][PATH_MAX];
    if (options.FollowLink && !FollowLinks(folder, name, links)) {
        int err = errno;
        FileSystem.Close(folder);
        return Failure(WriteStep::Resolve, err);
    }
    WriteResult result = WriteFileAt(folder, name, bytes, options);
    FileSystem.Close(folder);
    return result;
}

void ForEachTempFile(int folder, const char* name, const char* tempSuffix,
                     const std::function<void(const char* entry, const struct stat& info)>& found) {
    std::size_t randomLength = RandomLength(tempSuffix);
    char prefix[PATH_MAX];
    if (std::snprintf(prefix, sizeof prefix, "%s%.*s", name,
                      static_cast<int>(std::strlen(tempSuffix) - randomLength),
                      tempSuffix) >= static_cast<int>(sizeof prefix)) {
        return;
    }
    int listed = FileSystem.Openat(folder, ".", FolderFlags, 0);
    if (listed < 0) {
        return;
    }
    DIR* listing = FileSystem.FdOpenDir(listed);
    if (listing == nullptr) {
        FileSystem.Close(listed);
        return;
    }
    std::size_t prefixLength = std::strlen(prefix);
    while (dirent* entry = FileSystem.ReadDir(listing)) {
        if (std::strncmp(entry->d_name, prefix, prefixLength) != 0 ||
            std::strlen(entry->d_name) != prefixLength + randomLength) {
            continue;
        }
        struct stat info {};
        if (FileSystem.Fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            found(entry->d_name, info);
        }
    }
    FileSystem.CloseDir(listing);
}

void RemoveStaleTempFiles(int folder, const char* name, const char* tempSuffix, int ageSeconds) {
    std::time_t now = std::time(nullptr);
    ForEachTempFile(folder, name, tempSuffix, [&](const char* entry, const struct stat& info) {
        if (now - info.st_mtime > ageSeconds) {
            FileSystem.Unlinkat(folder, entry, 0);
        }
    });
}
