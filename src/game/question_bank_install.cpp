#include "game/question_bank_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/plain_file.h"
#include "common/read_all.h"
#include "common/safe_file_writer.h"
#include "common/sha256.h"

namespace {

struct Bank {
    std::string Bytes;
    Sha256Text Sum;
};

// What the stamp says. Odd: it is there but not a plain file (a link, a folder, ...).
enum class StampKind { Missing, Odd, Unreadable, Read };

struct Stamp {
    StampKind Kind = StampKind::Missing;
    Sha256Text Sum = {};
    bool HasSize = false;  // stamps of older versions hold the checksum alone
    std::uint64_t Size = 0;
};

// A stamp is small; a longer file by its name is not one.
constexpr std::size_t MaxStampBytes = 128;

// The stamp's text: the checksum as its first line, the copy's size in bytes as its second.
// Older versions read the first line alone, so they still take it.
std::string StampText(const Bank& bank) {
    return std::string(bank.Sum) + "\n" + std::to_string(bank.Bytes.size()) + "\n";
}

bool ParseStamp(std::string_view text, Stamp& stamp) {
    if (text.size() < Sha256HexLength ||
        (text.size() > Sha256HexLength && text[Sha256HexLength] != '\n')) {
        return false;
    }
    std::memcpy(stamp.Sum, text.data(), Sha256HexLength);
    stamp.Sum[Sha256HexLength] = '\0';
    std::string_view size = text.substr(std::min(text.size(), Sha256HexLength + 1));
    if (!size.empty() && size.back() == '\n') {
        size.remove_suffix(1);
    }
    stamp.HasSize = !size.empty() && size.size() <= 19 &&
                    size.find_first_not_of("0123456789") == std::string_view::npos;
    stamp.Size = stamp.HasSize ? std::stoull(std::string(size)) : 0;
    return true;
}

Stamp ReadStamp(int folderFd) {
    Stamp stamp;
    int fd = ::openat(folderFd, BankStampName, PlainFileReadFlags | O_NOFOLLOW);
    if (fd < 0) {
        stamp.Kind = errno == ENOENT  ? StampKind::Missing
                     : errno == ELOOP ? StampKind::Odd
                                      : StampKind::Unreadable;
        return stamp;
    }
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) != 0) {
        stamp.Kind = StampKind::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        stamp.Kind = StampKind::Odd;
    } else {
        ::fcntl(fd, F_SETFL, 0);
        bool read = ReadAll(fd, text, MaxStampBytes);
        stamp.Kind = read && ParseStamp(text, stamp) ? StampKind::Read : StampKind::Unreadable;
    }
    ::close(fd);
    return stamp;
}

// The bank's bytes and checksum, when its parts are plain files that read whole, together of a
// bank's size.
bool ReadBank(const std::vector<std::string>& parts, Bank& bank) {
    for (const std::string& path : parts) {
        int fd = KeepIfPlainFile(::open(path.c_str(), PlainFileReadFlags));
        if (fd < 0) {
            return false;
        }
        bool whole = ReadAll(fd, bank.Bytes, MaxBankBytes - bank.Bytes.size());
        ::close(fd);
        if (!whole) {
            return false;
        }
    }
    Sha256OfBytes(bank.Bytes, bank.Sum);
    return !parts.empty();
}

// What the plain file fd of size bytes in the data folder is: this bank, an older copy of a bank
// by the stamp, or the player's own. A file is hashed at most once, and only when its size is the
// bank's or the stamp's, so no larger than MaxBankBytes.
BankInstall WhatTheFileIs(int fd, std::uint64_t size, const Bank& bank, const Stamp& stamp) {
    Sha256Text sum;
    bool hashed = false;
    bool readWhole = false;
    auto hash = [&] {
        if (!hashed) {
            readWhole = Sha256OfDescriptor(fd, size, sum);
            hashed = true;
        }
        return readWhole;
    };
    if (stamp.Kind == StampKind::Odd) {
        return BankInstall::PlayersOwn;
    }
    if (size == bank.Bytes.size() && hash() && std::strcmp(sum, bank.Sum) == 0) {
        return BankInstall::Current;
    }
    if (stamp.Kind != StampKind::Read || size > MaxBankBytes ||
        (stamp.HasSize && size != stamp.Size)) {
        return BankInstall::PlayersOwn;
    }
    return hash() && std::strcmp(sum, stamp.Sum) == 0 ? BankInstall::Replaced
                                                      : BankInstall::PlayersOwn;
}

// Written whole or not at all, never through a link.
constexpr SafeWriteOptions InstallOptions = {};

bool WriteInFolder(int folderFd, const char* name, std::string_view bytes, int& err) {
    WriteResult result = WriteFileAt(folderFd, name, bytes, InstallOptions);
    err = result.Error;
    return result.Ok();
}

void WriteStamp(int folderFd, const Bank& bank) {
    int ignored = 0;
    WriteInFolder(folderFd, BankStampName, StampText(bank), ignored);  // without it the copy
                                                                       // counts as the player's
                                                                       // own: kept, never lost
}

bool StampIsCurrent(const Stamp& stamp, const Bank& bank) {
    return stamp.Kind == StampKind::Read && std::strcmp(stamp.Sum, bank.Sum) == 0 &&
           stamp.HasSize && stamp.Size == bank.Bytes.size();
}

void RemoveKilledCopies(int folderFd) {
    for (const char* name : {QuestionFileName, BankStampName}) {
        RemoveStaleTempFiles(folderFd, name, InstallOptions.TempSuffix, StaleCopySeconds);
    }
}

}  // namespace

BankInstall InstallQuestionBank(const char* bankPath, int folderFd, std::string& whyNot) {
    return InstallQuestionBank(std::vector<std::string>{bankPath}, folderFd, whyNot);
}

BankInstall InstallQuestionBank(const std::vector<std::string>& bankParts, int folderFd,
                                std::string& whyNot) {
    whyNot.clear();
    RemoveKilledCopies(folderFd);
    Bank bank;
    if (!ReadBank(bankParts, bank)) {
        return BankInstall::NoBank;
    }
    Stamp stamp = ReadStamp(folderFd);

    BankInstall outcome = BankInstall::Installed;
    struct stat info {};
    if (::fstatat(folderFd, QuestionFileName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return BankInstall::PlayersOwn;  // a link, a device, a pipe: not even opened
        }
        int fd =
            KeepIfPlainFile(::openat(folderFd, QuestionFileName, PlainFileReadFlags | O_NOFOLLOW));
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return BankInstall::PlayersOwn;
        }
        outcome = WhatTheFileIs(fd, static_cast<std::uint64_t>(info.st_size), bank, stamp);
        ::close(fd);
        if (outcome == BankInstall::Current) {
            // Also mends a stamp left behind when a copy was cut off before the stamp was
            // written, and gives an older version's stamp the size.
            if (stamp.Kind != StampKind::Odd && !StampIsCurrent(stamp, bank)) {
                WriteStamp(folderFd, bank);
            }
            return outcome;
        }
        if (outcome == BankInstall::PlayersOwn) {
            return outcome;
        }
    } else if (errno != ENOENT) {
        whyNot = std::strerror(errno);
        return BankInstall::Failed;
    }

    int err = 0;
    if (!WriteInFolder(folderFd, QuestionFileName, bank.Bytes, err)) {
        whyNot = std::strerror(err);
        return BankInstall::Failed;
    }
    if (stamp.Kind != StampKind::Odd) {
        WriteStamp(folderFd, bank);
    }
    return outcome;
}
