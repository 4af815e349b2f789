#include "game/question_bank_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/plain_file.h"
#include "common/sha256.h"
#include "questions/question_file.h"

namespace {

using Checksum = char[Sha256HexLength + 1];

struct FolderPath {
    char Text[4096];
};

bool JoinPath(FolderPath& path, const char* folder, const char* name) {
    int n = std::snprintf(path.Text, sizeof path.Text, "%s/%s", folder, name);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path.Text;
}

// Opens a plain file for reading without following a link at its last step; -1 otherwise.
int OpenPlainNoLink(const char* path) {
    return KeepIfPlainFile(::open(path, PlainFileReadFlags | O_NOFOLLOW));
}

bool ChecksumOfFile(const char* path, Checksum& sum) {
    int fd = OpenPlainNoLink(path);
    if (fd < 0) {
        return false;
    }
    bool read = Sha256OfDescriptor(fd, sum);
    ::close(fd);
    return read;
}

// The checksum in the stamp: its first line, when the stamp is a small plain file.
bool ReadStamp(const char* path, Checksum& sum) {
    int fd = OpenPlainNoLink(path);
    if (fd < 0) {
        return false;
    }
    char text[Sha256HexLength + 2] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n < static_cast<ssize_t>(Sha256HexLength)) {
        return false;
    }
    std::memcpy(sum, text, Sha256HexLength);
    sum[Sha256HexLength] = '\0';
    return n == static_cast<ssize_t>(Sha256HexLength) || text[Sha256HexLength] == '\n';
}

bool WriteAll(int fd, const void* bytes, std::size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies everything in from, from its start, to to.
bool CopyBytes(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        if (!WriteAll(to, buffer, static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

// Writes a new file under name in folder: the bytes of sourceFd (from its start), or text. A
// temporary file is filled and synced first and then renamed into place, so name is always whole.
bool ReplaceFile(const char* folder, const char* name, int sourceFd, const char* text) {
    FolderPath target, temporary;
    if (!JoinPath(target, folder, name) || !JoinPath(temporary, folder, ".vorlax-install-XXXXXX")) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = ::mkstemp(temporary.Text);
    if (fd < 0) {
        return false;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool written = ::fchmod(fd, 0644 & ~mask) == 0;
    if (written && sourceFd >= 0) {
        written = CopyBytes(sourceFd, fd);
    } else if (written) {
        written = WriteAll(fd, text, std::strlen(text));
    }
    written = written && ::fsync(fd) == 0;
    int saved = errno;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.Text, target.Text) != 0) {
        saved = written ? errno : saved;
        ::unlink(temporary.Text);
        errno = saved;
        return false;
    }
    return true;
}

void SyncFolder(const char* folder) {
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void WriteStamp(const char* folder, const Checksum& sum) {
    char line[Sha256HexLength + 2];
    std::snprintf(line, sizeof line, "%s\n", sum);
    ReplaceFile(folder, BankStampName, -1, line);  // without it the copy is kept as the player's
}

}  // namespace

BankInstall InstallQuestionBank(const char* bankPath, const char* folder, char* whyNot,
                                std::size_t whyNotSize) {
    whyNot[0] = '\0';
    int bankFd = KeepIfPlainFile(::open(bankPath, PlainFileReadFlags));
    Checksum bankSum;
    if (bankFd < 0 || !Sha256OfDescriptor(bankFd, bankSum)) {
        if (bankFd >= 0) {
            ::close(bankFd);
        }
        return BankInstall::NoBank;
    }

    FolderPath target, stamp;
    if (!JoinPath(target, folder, QuestionFileName) || !JoinPath(stamp, folder, BankStampName)) {
        ::close(bankFd);
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(ENAMETOOLONG));
        return BankInstall::Failed;
    }
    struct stat info {};
    BankInstall outcome = BankInstall::Installed;
    if (::lstat(target.Text, &info) == 0) {
        Checksum currentSum, stampSum;
        if (!S_ISREG(info.st_mode) || !ChecksumOfFile(target.Text, currentSum)) {
            ::close(bankFd);
            return BankInstall::PlayersOwn;
        }
        if (std::strcmp(currentSum, bankSum) == 0) {
            // Also mends a stamp left behind when a copy was cut off before the stamp was written.
            if (!ReadStamp(stamp.Text, stampSum) || std::strcmp(stampSum, bankSum) != 0) {
                WriteStamp(folder, bankSum);
            }
            ::close(bankFd);
            return BankInstall::Current;
        }
        if (!ReadStamp(stamp.Text, stampSum) || std::strcmp(stampSum, currentSum) != 0) {
            ::close(bankFd);
            return BankInstall::PlayersOwn;
        }
        outcome = BankInstall::Replaced;
    } else if (errno != ENOENT) {
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(errno));
        ::close(bankFd);
        return BankInstall::Failed;
    }

    bool copied = ReplaceFile(folder, QuestionFileName, bankFd, nullptr);
    int saved = errno;
    ::close(bankFd);
    if (!copied) {
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(saved));
        return BankInstall::Failed;
    }
    WriteStamp(folder, bankSum);
    SyncFolder(folder);
    return outcome;
}
