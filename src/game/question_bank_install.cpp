#include "game/question_bank_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/plain_file.h"
#include "common/safe_file_writer.h"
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

// Written whole or not at all, never through a link.
constexpr SafeWriteOptions InstallOptions = {};

// A copy takes a moment: a temporary file a minute old was left by a copy that was killed.
constexpr int StaleCopySeconds = 60;

bool WriteInFolder(const char* folder, const char* name, std::string_view bytes, int& err) {
    FolderPath target;
    if (!JoinPath(target, folder, name)) {
        err = ENAMETOOLONG;
        return false;
    }
    const char* inFolder = nullptr;
    int folderFd = OpenFolderOf(target.Text, inFolder);
    if (folderFd < 0) {
        err = errno;
        return false;
    }
    RemoveStaleTempFiles(folderFd, inFolder, InstallOptions.TempSuffix, StaleCopySeconds);
    WriteResult result = WriteFileAt(folderFd, inFolder, bytes, InstallOptions);
    ::close(folderFd);
    err = result.Error;
    return result.Ok();
}

void WriteStamp(const char* folder, const Checksum& sum) {
    char line[Sha256HexLength + 2];
    std::snprintf(line, sizeof line, "%s\n", sum);
    int ignored = 0;
    WriteInFolder(folder, BankStampName, line, ignored);  // without it the copy counts as the
                                                          // player's own: kept, never lost
}

// The bank's bytes and checksum, when it is a plain file that reads whole.
bool ReadBank(const char* path, std::string& bytes, Checksum& sum) {
    int fd = KeepIfPlainFile(::open(path, PlainFileReadFlags));
    if (fd < 0) {
        return false;
    }
    char buffer[65536];
    bool whole = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        whole = n >= 0;
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Sha256 hash;
    Sha256Start(hash);
    Sha256Add(hash, bytes.data(), bytes.size());
    Sha256FinishHex(hash, sum);
    return whole;
}

}  // namespace

BankInstall InstallQuestionBank(const char* bankPath, const char* folder, char* whyNot,
                                std::size_t whyNotSize) {
    whyNot[0] = '\0';
    std::string bank;
    Checksum bankSum;
    if (!ReadBank(bankPath, bank, bankSum)) {
        return BankInstall::NoBank;
    }

    FolderPath target, stamp;
    if (!JoinPath(target, folder, QuestionFileName) || !JoinPath(stamp, folder, BankStampName)) {
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(ENAMETOOLONG));
        return BankInstall::Failed;
    }
    struct stat info {};
    BankInstall outcome = BankInstall::Installed;
    if (::lstat(target.Text, &info) == 0) {
        Checksum currentSum, stampSum;
        if (!S_ISREG(info.st_mode) || !ChecksumOfFile(target.Text, currentSum)) {
            return BankInstall::PlayersOwn;
        }
        if (std::strcmp(currentSum, bankSum) == 0) {
            // Also mends a stamp left behind when a copy was cut off before the stamp was written.
            if (!ReadStamp(stamp.Text, stampSum) || std::strcmp(stampSum, bankSum) != 0) {
                WriteStamp(folder, bankSum);
            }
            return BankInstall::Current;
        }
        if (!ReadStamp(stamp.Text, stampSum) || std::strcmp(stampSum, currentSum) != 0) {
            return BankInstall::PlayersOwn;
        }
        outcome = BankInstall::Replaced;
    } else if (errno != ENOENT) {
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(errno));
        return BankInstall::Failed;
    }

    int err = 0;
    if (!WriteInFolder(folder, QuestionFileName, bank, err)) {
        std::snprintf(whyNot, whyNotSize, "%s", std::strerror(err));
        return BankInstall::Failed;
    }
    WriteStamp(folder, bankSum);
    return outcome;
}
