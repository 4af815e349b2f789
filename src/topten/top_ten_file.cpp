#include "topten/top_ten_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal_error.h"
#include "common/file_calls.h"
#include "common/file_lock.h"
#include "common/plain_file.h"
#include "common/safe_file_writer.h"
#include "topten/top_ten_lines.h"
#include "topten/top_ten_table.h"

namespace {

constexpr const char* TempSuffix = ".new-XXXXXX";
constexpr int StaleTempSeconds = 60;  // far longer than any save takes, even on a slow disk
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as for any new file

// The game's save: a read-only ranking stays so, a link is never written, and a folder that takes
// no new file (or another user's ranking) is rewritten in place.
constexpr SafeWriteOptions SaveOptions = {
    .TempSuffix = TempSuffix,
    .RefuseReadOnly = true,
    .StreamNonRegular = false,
    .FollowLink = false,
    .InPlaceFallback = true,
};

struct ProblemText {
    TopTenProblem Problem;
    std::string_view Text;
};
constexpr ProblemText ProblemTexts[] = {
    {TopTenProblem::None, "it was saved."},
    {TopTenProblem::ReadOnly, "the file is read-only."},
    {TopTenProblem::IsLink, "the file is a link."},
    {TopTenProblem::Unreadable, "the file cannot be read."},
    {TopTenProblem::NotPlainFile, "it is not a plain file."},
    {TopTenProblem::Busy, "another game kept it locked."},
    {TopTenProblem::Replaced, "another program replaced it meanwhile."},
    {TopTenProblem::DiskFull, "the disk is full."},
    {TopTenProblem::TooLarge, "the file size limit was reached."},
    {TopTenProblem::CannotCreate, "the file cannot be created."},
    {TopTenProblem::WriteFailed, "the disk reported an error."},
    {TopTenProblem::Damaged, "the file was only partly written."},
};

TopTenProblem ProblemOf(const WriteResult& result) {
    if (result.OldContentChanged) {
        return TopTenProblem::Damaged;
    }
    switch (result.Failed) {
        case WriteStep::None:
            return TopTenProblem::None;
        case WriteStep::IsLink:
            return TopTenProblem::IsLink;
        case WriteStep::Replaced:
            return TopTenProblem::Replaced;
        case WriteStep::ReadOnly:
            return TopTenProblem::ReadOnly;
        case WriteStep::IsFolder:
        case WriteStep::NotPlainFile:
            return TopTenProblem::NotPlainFile;
        default:
            break;
    }
    switch (result.Error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return TopTenProblem::ReadOnly;
        case ENOSPC:
        case EDQUOT:
            return TopTenProblem::DiskFull;
        case EFBIG:
            return TopTenProblem::TooLarge;
        default:
            return result.Failed == WriteStep::Resolve ? TopTenProblem::CannotCreate
                                                       : TopTenProblem::WriteFailed;
    }
}

// The table's ten lines as the file holds them.
std::size_t RankingBytes(char (&bytes)[TopTenPlaces * (String255::Capacity + 2)]) {
    std::size_t size = 0;
    for (int i = 1; i <= TopTenPlaces; ++i) {
        std::string_view text = TopTenTable.Entries[i].View();
        std::memcpy(bytes + size, text.data(), text.size());
        size += text.size();
        bytes[size++] = '\r';
        bytes[size++] = '\n';
    }
    return size;
}

// Reads fd to its end over TopTenTable; fatal when a read fails.
void ReadTopTenFrom(int fd) {
    // Static: a reader holds ten lines of 255 characters, too big for the stack of every caller.
    static TopTenLineReader reader;
    if (!ReadTopTenLines(fd, reader, FileSystem.Read)) {
        int code = ErrorCodeFromErrno(errno, IoDirection::Read);
        FileSystem.Close(fd);
        Fatal(code);
    }
    for (int i = 0; i < reader.Count; ++i) {
        TopTenTable.Entries[i + 1] = reader.Lines[i];
    }
}

// The ranking's folder, opened for one use, and the ranking's name in it; -1 with errno when the
// folder does not open.
int OpenRankingFolder(const char*& name) {
    return OpenFolderOf(TopTenFile.Name, name);
}

void CloseFolder(int& folder) {
    if (folder >= 0) {
        int err = errno;  // a caller may still look at the errno of what failed before
        FileSystem.Close(folder);
        errno = err;
        folder = -1;
    }
}

// The ranking locked for one save: its folder, opened once for the whole save, the ranking's name
// in it, and the descriptor that holds the lock. The save reads and writes that very file.
struct TopTenLock {
    int Folder = -1;
    const char* Name = "";
    int Fd = -1;
};

// Takes the save lock on the ranking (created empty when missing). None when it is held; the
// problem when the ranking may not be saved at all (it is a link, cannot be read, is not a plain
// file, or another save held it for longer than TopTenLockWaitMs).
TopTenProblem LockTopTenFile(TopTenLock& lock) {
    if (TopTenFile.Name[0] == '\0') {
        return TopTenProblem::CannotCreate;
    }
    int err = 0;
    LockOutcome outcome = LockOutcome::Failed;
    lock.Folder = OpenRankingFolder(lock.Name);
    if (lock.Folder < 0) {
        err = errno;
    } else {
        outcome = LockFileExclusive(lock.Folder, lock.Name, TopTenLockWaitMs, true, lock.Fd, err);
    }
    if (outcome != LockOutcome::Locked) {
        CloseFolder(lock.Folder);
    }
    switch (outcome) {
        case LockOutcome::Locked:
            return TopTenProblem::None;
        case LockOutcome::IsLink:
            return TopTenProblem::IsLink;
        case LockOutcome::CannotRead:
            return TopTenProblem::Unreadable;
        case LockOutcome::NotPlainFile:
            return TopTenProblem::NotPlainFile;
        case LockOutcome::TimedOut:
            return TopTenProblem::Busy;
        case LockOutcome::Missing:
            return TopTenProblem::CannotCreate;
        case LockOutcome::Failed:
            break;
    }
    return err == EROFS                     ? TopTenProblem::ReadOnly
           : err == ENOSPC || err == EDQUOT ? TopTenProblem::DiskFull
                                            : TopTenProblem::CannotCreate;
}

// Reads the locked ranking over TopTenTable as ReadTopTenFile does, and sets the percentages.
void ReadLockedTopTenFile(const TopTenLock& lock) {
    ReadTopTenFrom(lock.Fd);
    for (int i = 1; i <= TopTenPlaces; ++i) {
        TopTenTable.Percents[i] = PercentFromEntry(TopTenTable.Entries[i].View());
    }
}

// The table's ten lines written to the ranking locked: the file written is the one locked, or
// nothing.
TopTenSave WriteLockedTopTenFile(const TopTenLock& lock, TopTenProblem* why) {
    char bytes[TopTenPlaces * (String255::Capacity + 2)];
    std::size_t size = RankingBytes(bytes);
    WriteResult result =
        WriteFileAt(lock.Folder, lock.Name, std::string_view(bytes, size), SaveOptions, lock.Fd);
    if (why != nullptr) {
        *why = ProblemOf(result);
    }
    if (result.Ok()) {
        return TopTenSave::Saved;
    }
    return result.OldContentChanged ? TopTenSave::Incomplete : TopTenSave::NotStored;
}

// Removes what killed saves left behind (VORLAX.TOP.new-* older than a minute), then releases the
// lock and closes the folder.
void UnlockTopTenFile(TopTenLock& lock) {
    if (lock.Fd >= 0) {
        RemoveStaleTempFiles(lock.Folder, lock.Name, TempSuffix, StaleTempSeconds);
    }
    ReleaseFileLock(lock.Fd);
    CloseFolder(lock.Folder);
}

}  // namespace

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
    const char* name = nullptr;
    int folder = OpenRankingFolder(name);
    if (folder < 0) {
        return false;
    }
    // Read wherever a link points: reading shows the ranking, only writing must stay put.
    int fd = KeepIfPlainFile(FileSystem.Openat(folder, name, PlainFileReadFlags, 0));
    CloseFolder(folder);
    if (fd < 0) {
        return false;
    }
    ReadTopTenFrom(fd);
    FileSystem.Close(fd);
    return true;
}

bool CreateTopTenFile() {
    const char* name = nullptr;
    int folder = OpenRankingFolder(name);
    if (folder < 0) {
        return false;
    }
    int fd = FileSystem.Openat(
        folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, NewFileMode);
    CloseFolder(folder);
    if (fd < 0) {
        return false;
    }
    FileSystem.Close(fd);
    return true;
}

std::string_view TopTenProblemText(TopTenProblem problem) {
    for (const ProblemText& entry : ProblemTexts) {
        if (entry.Problem == problem) {
            return entry.Text;
        }
    }
    return "the disk reported an error.";
}

TopTenSave WriteTopTenFile(TopTenProblem* why) {
    TopTenLock lock;
    TopTenProblem problem = LockTopTenFile(lock);
    if (problem != TopTenProblem::None) {
        if (why != nullptr) {
            *why = problem;
        }
        return TopTenSave::NotStored;
    }
    TopTenSave saved = WriteLockedTopTenFile(lock, why);
    UnlockTopTenFile(lock);
    return saved;
}

TopTenProblem SortAndSaveTopTen() {
    const String255 newLine = TopTenTable.Entries[TopTenPlaces];
    const std::uint8_t newPercent = TopTenTable.Percents[TopTenPlaces];
    TopTenLock lock;
    TopTenProblem problem = LockTopTenFile(lock);
    if (problem != TopTenProblem::None) {
        SortTopTenTable();  // shown from memory, with the new line
        return problem;
    }
    // Under the lock, the ranking as it is now: another game may have saved since the start
    // screen read it. The new line goes in by the same rule as at the end of a game, weighed
    // against this ranking: a place it beat at the start screen may hold a better line by now.
    ResetTopTenTable();
    ReadLockedTopTenFile(lock);
    if (BeatsTopTen(newPercent)) {
        TopTenTable.Entries[TopTenPlaces] = newLine;
        TopTenTable.Percents[TopTenPlaces] = newPercent;
    }
    SortTopTenTable();
    WriteLockedTopTenFile(lock, &problem);
    UnlockTopTenFile(lock);
    return problem;
}
