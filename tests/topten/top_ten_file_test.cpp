#include "topten/top_ten_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "support/as_another_user.h"
#include "topten/top_ten_fixture.h"

namespace {

namespace fs = std::filesystem;

// Failures injected into the file layer's system calls.
struct Faults {
    int WriteCalls = 0;
    int FailWriteAt = 0;  // the write call (1-based) that fails; 0: none
    int WriteChunk = 0;   // when above 0, each write takes at most this many bytes
    bool FailFsync = false;
    bool FailRename = false;
    int MakeTempError = 0;         // errno for a refused temporary file; 0: allowed
    bool RefuseWriteOpen = false;  // the ranking itself cannot be opened for writing
    int ReadError = 0;
};
Faults Inject;

ssize_t FaultyWrite(int fd, const void* bytes, std::size_t size) {
    if (++Inject.WriteCalls == Inject.FailWriteAt) {
        errno = ENOSPC;
        return -1;
    }
    if (Inject.WriteChunk > 0 && size > static_cast<std::size_t>(Inject.WriteChunk)) {
        size = static_cast<std::size_t>(Inject.WriteChunk);
    }
    return ::write(fd, bytes, size);
}
int FaultyFsync(int fd) {
    if (Inject.FailFsync) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}
int FaultyRenameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (Inject.FailRename) {
        errno = EXDEV;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}
int FaultyOpenat(int folder, const char* path, int flags, mode_t mode) {
    if (Inject.MakeTempError != 0 && (flags & O_CREAT) != 0 &&
        std::strstr(path, ".new-") != nullptr) {
        errno = Inject.MakeTempError;
        return -1;
    }
    if (Inject.RefuseWriteOpen && (flags & O_ACCMODE) != O_RDONLY && (flags & O_CREAT) == 0) {
        errno = EACCES;
        return -1;
    }
    return ::openat(folder, path, flags, mode);
}
ssize_t FaultyRead(int fd, void* buffer, std::size_t size) {
    if (Inject.ReadError != 0) {
        errno = Inject.ReadError;
        return -1;
    }
    return ::read(fd, buffer, size);
}

class TopTenFileTest : public TopTenTest {
  protected:
    void SetUp() override {
        TopTenTest::SetUp();
        Inject = Faults{};
        FileSystem = RealFileSystem;
        FileSystem.Openat = FaultyOpenat;
        FileSystem.Read = FaultyRead;
        FileSystem.Write = FaultyWrite;
        FileSystem.Fsync = FaultyFsync;
        FileSystem.Renameat = FaultyRenameat;
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (int i = 1; i <= TopTenPlaces; ++i) {
            entries.emplace_back(TopTenTable.Entries[i].View());
        }
        return entries;
    }
};

const std::vector<std::string> NewRanking = {
    " 95% .............................ANN",
    " 90% ........................\x8e"
    "SA BJ\x99RK",
    " 85% ........................JOHN SMITH",
    " 80% .......................MARY JONES",
    " 75% ...........................PETER",
    " 70% ............................SUE",
    " 65% ...........................OTTO",
    " 60% .........................\x9aLLA GR\x81N",
    " 55% ...............................AL",
    " 50% ............................EVE",
};
const std::vector<std::string> OldRanking = {
    "100% .............................OLD",
    " 10% ...........................OLDER",
    "  0% ..........YOUR NAME COULD BE HERE",
};

mode_t ModeOf(const char* name) {
    struct stat info {};
    ::stat(name, &info);
    return info.st_mode & 07777;
}

TEST_F(TopTenFileTest, MissingFileIsCreatedEmpty) {
    EXPECT_FALSE(ReadTopTenFile());
    EXPECT_EQ(Entries(), Padded({}));
    EXPECT_TRUE(CreateTopTenFile());
    ASSERT_TRUE(Folder.Exists("VORLAX.TOP"));
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), "");
    EXPECT_TRUE(ReadTopTenFile());
    EXPECT_EQ(Entries(), Padded({}));

    // Creating never empties a file that is there.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    EXPECT_FALSE(CreateTopTenFile());
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking));
}

TEST_F(TopTenFileTest, DosFileReadsExactly) {
    // Written on DOS: CR LF lines, code page 437 names, the end-of-file mark behind.
    Folder.Write("VORLAX.TOP", RankingBytes(NewRanking) + "\x1a");
    ASSERT_TRUE(ReadTopTenFile());
    EXPECT_EQ(Entries(), NewRanking);

    // Fewer lines: the places behind keep what they held.
    PutEntries(NewRanking);
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking) + "\x1a");
    ASSERT_TRUE(ReadTopTenFile());
    std::vector<std::string> expected = OldRanking;
    expected.insert(expected.end(), NewRanking.begin() + 3, NewRanking.end());
    EXPECT_EQ(Entries(), expected);
}

TEST_F(TopTenFileTest, LongLinesAcrossReadBuffers) {
    std::string bytes;
    for (int i = 0; i < 12; ++i) {
        bytes += std::string(300, static_cast<char>('a' + i)) + "\r\n";
    }
    Folder.Write("VORLAX.TOP", bytes);
    ASSERT_TRUE(ReadTopTenFile());
    for (int i = 1; i <= TopTenPlaces; ++i) {
        EXPECT_EQ(TopTenTable.Entries[i].View(), std::string(255, static_cast<char>('a' + i - 1)))
            << "place " << i;
    }
}

TEST_F(TopTenFileTest, SaveWritesTenCrlfLinesAndNothingElse) {
    // Over an older, longer file, a new one and through short writes: always the same bytes.
    std::string longOld;
    for (int i = 0; i < 12; ++i) {
        longOld += std::string(200, 'z') + "\r\n";
    }
    for (int chunk : {0, 7}) {
        for (bool hadOld : {true, false}) {
            fs::remove("VORLAX.TOP");
            if (hadOld) {
                Folder.Write("VORLAX.TOP", longOld);
            }
            Inject.WriteChunk = chunk;
            PutEntries(NewRanking);
            EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
            EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(NewRanking))
                << "old file " << hadOld << ", write chunk " << chunk;
            EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
        }
    }
    ASSERT_TRUE(ReadTopTenFile());
    EXPECT_EQ(Entries(), NewRanking);
}

TEST_F(TopTenFileTest, SaveKeepsPermissionBits) {
    mode_t oldMask = ::umask(022);
    PutEntries(NewRanking);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(ModeOf("VORLAX.TOP"), 0644u) << "a new file gets 0666 less the umask";
    ::chmod("VORLAX.TOP", 0640);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(ModeOf("VORLAX.TOP"), 0640u);
    ::umask(oldMask);
}

// A ranking that is a symbolic link is read and shown wherever it points, in the folder or out
// of it, and never written: a link can be turned elsewhere between any two steps of a save.
TEST_F(TopTenFileTest, ALinkIsReadButNeverWritten) {
    TempFolder outside;
    fs::current_path(Folder.Path());
    fs::create_directory("real");
    Folder.Write("real/ranking.txt", RankingBytes(OldRanking));
    outside.Write("ranking.txt", RankingBytes(OldRanking));
    for (std::string target : {std::string("real/ranking.txt"), outside.Path() + "/ranking.txt"}) {
        fs::remove("VORLAX.TOP");
        fs::create_symlink(target, "VORLAX.TOP");
        ResetTopTenTable();
        ASSERT_TRUE(ReadTopTenFile()) << target;
        EXPECT_EQ(Entries(), Padded(OldRanking)) << target;
        EXPECT_FALSE(CreateTopTenFile()) << target;
        PutEntries(NewRanking);
        TopTenProblem why = TopTenProblem::None;
        EXPECT_EQ(WriteTopTenFile(&why), TopTenSave::NotStored) << target;
        EXPECT_EQ(why, TopTenProblem::IsLink) << target;
        EXPECT_EQ(TopTenProblemText(why), "the file is a link.");
        EXPECT_TRUE(fs::is_symlink("VORLAX.TOP")) << target;
    }
    EXPECT_EQ(Folder.Read("real/ranking.txt"), RankingBytes(OldRanking));
    EXPECT_EQ(outside.Read("ranking.txt"), RankingBytes(OldRanking));
    EXPECT_EQ(fs::directory_iterator("real")->path().filename(), "ranking.txt");
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{"real"});

    // A link to nothing yet: not made by the start screen's create, nor by a save.
    fs::remove("VORLAX.TOP");
    fs::create_symlink("real/missing.txt", "VORLAX.TOP");
    EXPECT_FALSE(ReadTopTenFile());
    EXPECT_FALSE(CreateTopTenFile());
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored);
    EXPECT_FALSE(Folder.Exists("real/missing.txt"));
}

TEST_F(TopTenFileTest, FailedSaveKeepsTheOldRankingWhole) {
    struct Case {
        const char* what;
        Faults faults;
    } cases[] = {
        {"first write fails", {.FailWriteAt = 1}},
        {"fourth write fails", {.FailWriteAt = 4, .WriteChunk = 40}},
        {"last write fails", {.FailWriteAt = 10, .WriteChunk = 40}},
        {"fsync fails", {.FailFsync = true}},
        {"rename fails", {.FailRename = true}},
        {"no room for a temporary file", {.MakeTempError = ENOSPC}},
        {"ranking not writable", {.RefuseWriteOpen = true}},
    };
    for (const Case& c : cases) {
        Folder.Write("VORLAX.TOP", RankingBytes(OldRanking) + "\x1a");
        Inject = c.faults;
        PutEntries(NewRanking);
        EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored) << c.what;
        EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking) + "\x1a") << c.what;
        EXPECT_EQ(StrayFiles(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(TopTenFileTest, FolderThatTakesNoNewFileIsOverwrittenInPlace) {
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    Inject.MakeTempError = EACCES;
    PutEntries(NewRanking);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(NewRanking));

    // A longer old file is cut to the new length.
    std::string longOld = RankingBytes(NewRanking) + RankingBytes(OldRanking);
    Folder.Write("VORLAX.TOP", longOld);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(NewRanking));

    // A write that fails once the rewrite began stops it: the bytes before are new, the rest is
    // the old file's, and nothing is cut.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    Inject.WriteCalls = 0;
    Inject.FailWriteAt = 3;
    Inject.WriteChunk = 40;
    TopTenProblem why = TopTenProblem::None;
    EXPECT_EQ(WriteTopTenFile(&why), TopTenSave::Incomplete);
    EXPECT_EQ(why, TopTenProblem::Damaged);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"),
              RankingBytes(NewRanking).substr(0, 80) + RankingBytes(OldRanking).substr(80));

    // A write that fails before any byte went in changes nothing.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    Inject = Faults{.FailWriteAt = 1, .MakeTempError = EACCES};
    EXPECT_EQ(WriteTopTenFile(&why), TopTenSave::NotStored);
    EXPECT_EQ(why, TopTenProblem::DiskFull);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking));

    // Neither a new file nor the ranking itself: nothing is stored.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    Inject = Faults{.MakeTempError = EACCES, .RefuseWriteOpen = true};
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking));
}

// The save in a forked copy of the test under a file-size limit of limit bytes (setrlimit, as
// prlimit sets it; SIGXFSZ ignored, as the game ignores it): what it returned, and why.
struct LimitedSave {
    TopTenSave Saved;
    TopTenProblem Why;
};
LimitedSave SaveUnderFileSizeLimit(rlim_t limit) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    pid_t child = ::fork();
    if (child == 0) {
        rlimit fileSize{limit, RLIM_INFINITY};
        std::signal(SIGXFSZ, SIG_IGN);
        LimitedSave result{TopTenSave::NotStored, TopTenProblem::None};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) == 0) {
            result.Saved = WriteTopTenFile(&result.Why);
        }
        ::_exit(::write(pipe[1], &result, sizeof result) == sizeof result ? 0 : 1);
    }
    ::close(pipe[1]);
    LimitedSave result{TopTenSave::NotStored, TopTenProblem::WriteFailed};
    EXPECT_EQ(::read(pipe[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
    ::close(pipe[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return result;
}

// A file-size limit in bytes (not the shell's blocks) below, at and above the new ranking's size,
// on the rename path and on the in-place path (a second hard link): the old ranking stays byte
// for byte, or the new one is whole. A write at or beyond the limit fails even inside the old
// file, so the in-place rewrite must not begin when the new bytes cross it.
TEST_F(TopTenFileTest, FileSizeLimitNeverTearsTheRanking) {
    FileSystem = RealFileSystem;
    const std::string newBytes = RankingBytes(NewRanking);
    const std::string sameSize = RankingBytes(std::vector<std::string>(10, NewRanking[9]));
    const std::string shorter = RankingBytes(OldRanking);
    const rlim_t size = newBytes.size();
    for (bool hardLink : {false, true}) {
        for (const std::string& old : {sameSize, shorter}) {
            for (rlim_t limit : {rlim_t{0}, rlim_t{100}, size - 1, size, size + 1, 4 * size}) {
                std::string what = std::string(hardLink ? "in place" : "renamed") + ", old " +
                                   std::to_string(old.size()) + " bytes, limit " +
                                   std::to_string(limit) + " of " + std::to_string(size);
                fs::remove("VORLAX.TOP");
                fs::remove("BACKUP.TOP");
                Folder.Write("VORLAX.TOP", old);
                if (hardLink) {
                    fs::create_hard_link("VORLAX.TOP", "BACKUP.TOP");
                }
                PutEntries(NewRanking);
                LimitedSave result = SaveUnderFileSizeLimit(limit);
                if (limit >= size) {
                    EXPECT_EQ(result.Saved, TopTenSave::Saved) << what;
                    EXPECT_EQ(Folder.Read("VORLAX.TOP"), newBytes) << what;
                } else {
                    EXPECT_EQ(result.Saved, TopTenSave::NotStored) << what;
                    EXPECT_EQ(result.Why, TopTenProblem::TooLarge) << what;
                    EXPECT_EQ(TopTenProblemText(result.Why), "the file size limit was reached.");
                    EXPECT_EQ(Folder.Read("VORLAX.TOP"), old) << what;
                }
                if (hardLink) {
                    EXPECT_EQ(Folder.Read("BACKUP.TOP"), Folder.Read("VORLAX.TOP")) << what;
                }
                std::vector<std::string> stray = StrayFiles();
                std::erase(stray, "BACKUP.TOP");
                EXPECT_EQ(stray, std::vector<std::string>{}) << what;
            }
        }
    }
}

// Another game saved a stronger ranking after this game's start screen was read: under the lock,
// the new line is weighed again against the ranking as it is now and goes in only where it still
// beats a place there, so a weaker game that ends just after a stronger one knocks out no better
// entry.
TEST_F(TopTenFileTest, TheNewLineIsWeighedAgainAgainstTheRankingReadUnderTheLock) {
    const std::string newLine = RankingLine(50, "LATE");
    struct Case {
        const char* What;
        std::vector<int> Stored;  // the percentages the other game stored, best first
        bool GoesIn;
    } cases[] = {
        {"ten better entries", {90, 90, 90, 90, 90, 90, 90, 90, 90, 90}, false},
        {"the weakest entry equal to it", {90, 90, 90, 90, 90, 90, 90, 90, 90, 50}, false},
        {"one weaker entry left", {90, 90, 90, 90, 90, 90, 90, 90, 90, 40}, true},
        {"a short ranking", {90, 90}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> stored;
        for (std::size_t i = 0; i < c.Stored.size(); ++i) {
            stored.push_back(RankingLine(c.Stored[i], "STRONG " + std::to_string(i + 1)));
        }
        // The start screen saw no ranking: the new line beat the default lines then.
        ResetTopTenTable();
        TopTenTable.Entries[TopTenPlaces].Assign(newLine);
        TopTenTable.Percents[TopTenPlaces] = 50;
        Folder.Write("VORLAX.TOP", RankingBytes(stored));

        EXPECT_EQ(SortAndSaveTopTen(), TopTenProblem::None) << c.What;
        std::vector<std::string> expected = Padded(stored);
        if (c.GoesIn) {
            expected[TopTenPlaces - 1] = newLine;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const std::string& a, const std::string& b) {
                                 return PercentFromEntry(a) > PercentFromEntry(b);
                             });
        }
        EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(expected)) << c.What;
        EXPECT_EQ(Entries(), expected) << c.What << ": shown as stored";
    }
}

// What the permission bits do to a player who is not root (as root, the test runs itself again
// as another user).
TEST_F(TopTenFileTest, RealPermissions) {
    if (::geteuid() == 0) {
        AnotherUserRun run = RunThisTestAs(64201, 64201);
        if (!run.WhyNot.empty()) {
            GTEST_SKIP() << run.WhyNot;
        }
        EXPECT_TRUE(run.Passed) << run.Output;
        return;
    }
    FileSystem = RealFileSystem;
    PutEntries(NewRanking);

    // A read-only ranking in a writable folder is not replaced.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    ::chmod("VORLAX.TOP", 0444);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking));
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});

    // A writable ranking in a read-only folder is overwritten in place.
    ::chmod("VORLAX.TOP", 0644);
    ::chmod(Folder.Path().c_str(), 0555);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(NewRanking));

    // A read-only folder without a ranking: neither read, created nor saved.
    ::chmod(Folder.Path().c_str(), 0755);
    fs::remove("VORLAX.TOP");
    ::chmod(Folder.Path().c_str(), 0555);
    EXPECT_FALSE(ReadTopTenFile());
    EXPECT_FALSE(CreateTopTenFile());
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored);
    ::chmod(Folder.Path().c_str(), 0755);
    EXPECT_FALSE(Folder.Exists("VORLAX.TOP"));

    // An unreadable ranking is not opened, and not emptied by the create either.
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    ::chmod("VORLAX.TOP", 0200);
    EXPECT_FALSE(ReadTopTenFile());
    EXPECT_FALSE(CreateTopTenFile());
    ::chmod("VORLAX.TOP", 0644);
    EXPECT_EQ(Folder.Read("VORLAX.TOP"), RankingBytes(OldRanking));
}

TEST_F(TopTenFileTest, NamesThatCannotBeFiles) {
    Folder.Write("plain", "not a folder");
    fs::create_directory("VORLAX.TOP");
    std::string tooLong(5000, 'n');
    for (std::string name : {std::string("VORLAX.TOP"), std::string("plain/VORLAX.TOP"),
                             std::string("missing/VORLAX.TOP"), tooLong}) {
        AssignTopTenFile(name.c_str());
        EXPECT_FALSE(ReadTopTenFile()) << name.substr(0, 40);
        EXPECT_FALSE(CreateTopTenFile()) << name.substr(0, 40);
        EXPECT_EQ(WriteTopTenFile(), TopTenSave::NotStored) << name.substr(0, 40);
    }
    EXPECT_TRUE(fs::is_directory("VORLAX.TOP"));
    EXPECT_EQ(Folder.Read("plain"), "not a folder");
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{"plain"});
}

TEST_F(TopTenFileTest, FullPathInAnotherFolder) {
    fs::create_directory("elsewhere");
    std::string name = Folder.Path() + "/elsewhere/VORLAX.TOP";
    AssignTopTenFile(name.c_str());
    EXPECT_FALSE(ReadTopTenFile());
    EXPECT_TRUE(CreateTopTenFile());
    PutEntries(NewRanking);
    EXPECT_EQ(WriteTopTenFile(), TopTenSave::Saved);
    EXPECT_EQ(Folder.Read("elsewhere/VORLAX.TOP"), RankingBytes(NewRanking));
    EXPECT_FALSE(Folder.Exists("VORLAX.TOP"));
}

TEST_F(TopTenFileTest, ReadFailureIsFatal) {
    Folder.Write("VORLAX.TOP", RankingBytes(OldRanking));
    Inject.ReadError = EIO;
    try {
        ReadTopTenFile();
        ADD_FAILURE() << "a failed read went unnoticed";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Code, ErrorDiskRead);
        EXPECT_NE(std::string(error.Place).find("top_ten_file.cpp"), std::string::npos);
    }
}

}  // namespace
