#include "topten/top_ten_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/fatal_error.h"
#include "common/plain_file.h"
#include "topten/top_ten_lines.h"
#include "topten/top_ten_table.h"

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t RealRead(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}
int RealMakeTemp(char* pattern) {
    return ::mkostemp(pattern, O_CLOEXEC);
}
ssize_t RealWrite(int fd, const void* bytes, std::size_t size) {
    return ::write(fd, bytes, size);
}
int RealFsync(int fd) {
    return ::fsync(fd);
}
int RealRename(const char* from, const char* to) {
    return ::rename(from, to);
}

constexpr char TempSuffix[] = ".new-XXXXXX";
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as for any new file

// The file a save replaces: the target of a symbolic link, so that the link stays.
bool SaveTarget(char (&target)[PATH_MAX]) {
    struct stat link {};
    if (::lstat(TopTenFile.Name, &link) == 0 && S_ISLNK(link.st_mode) &&
        ::realpath(TopTenFile.Name, target) != nullptr) {
        return true;
    }
    std::size_t length = std::strlen(TopTenFile.Name);
    if (length == 0 || length >= sizeof target) {
        return false;
    }
    std::memcpy(target, TopTenFile.Name, length + 1);
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = TopTenFileSystem.Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Every line is tried even after a failed one; true when all went out.
bool WriteLines(int fd) {
    bool allWritten = true;
    for (int i = 1; i <= TopTenPlaces; ++i) {
        char line[String255::Capacity + 2];
        std::string_view text = TopTenTable.Entries[i].View();
        std::memcpy(line, text.data(), text.size());
        line[text.size()] = '\r';
        line[text.size() + 1] = '\n';
        if (!WriteAll(fd, std::string_view(line, text.size() + 2))) {
            allWritten = false;
        }
    }
    return allWritten;
}

// Makes a finished rename durable; a failure changes nothing the player could act on.
void SyncFolderOf(const char* path) {
    char folder[PATH_MAX] = ".";
    const char* slash = std::strrchr(path, '/');
    if (slash == path) {
        std::strcpy(folder, "/");
    } else if (slash != nullptr) {
        std::size_t length = static_cast<std::size_t>(slash - path);
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The way of a folder that takes no new file: truncate and rewrite the ranking itself.
TopTenSave WriteInPlace(const char* target) {
    int fd = TopTenFileSystem.Open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
                                   NewFileMode);
    if (fd < 0) {
        return TopTenSave::NotStored;
    }
    bool complete = WriteLines(fd);
    complete = TopTenFileSystem.Fsync(fd) == 0 && complete;
    ::close(fd);  // nothing more can be done about a failure here
    return complete ? TopTenSave::Saved : TopTenSave::Incomplete;
}

bool FolderRefusesNewFile(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

// Global so that a test, or the reliability helper, can swap in failing calls for the whole file
// layer without threading a table through the game's procedures.
const TopTenFileCalls RealTopTenFileCalls = {RealOpen,  RealRead,  RealMakeTemp,
                                             RealWrite, RealFsync, RealRename};
TopTenFileCalls TopTenFileSystem = RealTopTenFileCalls;

// The file the game's procedures read and write without naming it, as the question file is.
TopTenFileBinding TopTenFile;

void AssignTopTenFile(const char* name) {
    std::size_t length = std::strlen(name);
    if (length >= sizeof TopTenFile.Name) {
        length = 0;
    }
    std::memcpy(TopTenFile.Name, name, length);
    TopTenFile.Name[length] = '\0';
}

bool ReadTopTenFile() {
    int fd = KeepIfPlainFile(TopTenFileSystem.Open(TopTenFile.Name, PlainFileReadFlags, 0));
    if (fd < 0) {
        return false;
    }

    TopTenLineReader reader;
    char buffer[512];
    while (!reader.Finished) {
        ssize_t n = TopTenFileSystem.Read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int code = ErrorCodeFromErrno(errno, IoDirection::Read);
            ::close(fd);
            Fatal(code);
        }
        if (n == 0) {
            break;
        }
        ReadTopTenBytes(reader, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    EndTopTenBytes(reader);
    ::close(fd);
    for (int i = 0; i < reader.Count; ++i) {
        TopTenTable.Entries[i + 1] = reader.Lines[i];
    }
    return true;
}

bool CreateTopTenFile() {
    int fd = TopTenFileSystem.Open(TopTenFile.Name,
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, NewFileMode);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TopTenSave WriteTopTenFile() {
    char target[PATH_MAX];
    if (!SaveTarget(target)) {
        return TopTenSave::NotStored;
    }
    struct stat old {};
    bool hadOld = ::stat(target, &old) == 0;
    if (hadOld) {
        if (!S_ISREG(old.st_mode)) {
            return TopTenSave::NotStored;
        }
        // A ranking its owner made read-only stays as it is: replacing it would bypass that.
        int probe = TopTenFileSystem.Open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
        if (probe < 0) {
            return TopTenSave::NotStored;
        }
        ::close(probe);
    }

    char temp[PATH_MAX + sizeof TempSuffix];
    std::snprintf(temp, sizeof temp, "%s%s", target, TempSuffix);
    int fd = TopTenFileSystem.MakeTemp(temp);
    if (fd < 0) {
        return FolderRefusesNewFile(errno) ? WriteInPlace(target) : TopTenSave::NotStored;
    }
    if (hadOld) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may keep another owner; otherwise the new file is ours, as any save's.
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, NewFileMode & ~CurrentUmask());
    }

    bool complete = WriteLines(fd);
    complete = complete && TopTenFileSystem.Fsync(fd) == 0;
    complete = ::close(fd) == 0 && complete;
    if (!complete || TopTenFileSystem.Rename(temp, target) != 0) {
        ::unlink(temp);
        return TopTenSave::NotStored;
    }
    SyncFolderOf(target);
    return TopTenSave::Saved;
}
