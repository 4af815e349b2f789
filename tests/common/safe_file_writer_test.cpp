#include "common/safe_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/file_calls.h"
#include "common/file_lock.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One call of the table made to fail: its name, which of its calls (1-based), with which errno.
struct Fault {
    const char* Call = "";
    int At = 1;
    int Error = EIO;
};
Fault Inject;
int Calls = 0;
// Every call of the table in order, as "Name #n" (the n-th call of that name); a folder's fsync
// is "Fsync #n of the folder".
std::vector<std::string> Log;
// Runs before a call of that name goes ahead, once: a test's stand-in for another user acting
// between two steps of a write.
struct Meddle {
    const char* Call = "";
    int At = 1;
    std::function<void()> Act;
};
Meddle Meddler;
std::string LastCreated;  // the name of the last file made with O_CREAT

int CountOf(const char* call) {
    std::string prefix = std::string(call) + " #";
    return 1 + static_cast<int>(std::count_if(Log.begin(), Log.end(), [&](const std::string& s) {
               return s.rfind(prefix, 0) == 0;
           }));
}

bool Fails(const char* call, const char* note = "") {
    int nth = CountOf(call);
    Log.push_back(std::string(call) + " #" + std::to_string(nth) + note);
    if (Meddler.Act && std::strcmp(Meddler.Call, call) == 0 && nth == Meddler.At) {
        auto act = std::move(Meddler.Act);
        Meddler = Meddle{};
        act();
    }
    if (std::strcmp(Inject.Call, call) != 0 || ++Calls != Inject.At) {
        return false;
    }
    errno = Inject.Error;
    return true;
}

// A fresh log, and fault (none when empty) from the next call on.
void Start(Fault fault) {
    Inject = fault;
    Calls = 0;
    Log.clear();
    Meddler = Meddle{};
}

bool IsFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// Every entry of the table, each able to fail and each logged.
FileSystemCalls FaultyCalls() {
    FileSystemCalls calls = RealFileSystem;
    calls.Openat = [](int d, const char* p, int f, mode_t m) {
        if (Fails("Openat")) {
            return -1;
        }
        if ((f & O_CREAT) != 0) {
            LastCreated = p;
        }
        return RealFileSystem.Openat(d, p, f, m);
    };
    calls.Write = [](int fd, const void* b, std::size_t n) -> ssize_t {
        return Fails("Write") ? -1 : RealFileSystem.Write(fd, b, n);
    };
    calls.Close = [](int fd) {
        if (Fails("Close")) {
            RealFileSystem.Close(fd);
            return -1;
        }
        return RealFileSystem.Close(fd);
    };
    calls.Fsync = [](int fd) {
        return Fails("Fsync", IsFolder(fd) ? " of the folder" : "") ? -1 : RealFileSystem.Fsync(fd);
    };
    calls.Fstat = [](int fd, struct stat* s) {
        return Fails("Fstat") ? -1 : RealFileSystem.Fstat(fd, s);
    };
    calls.Fstatat = [](int d, const char* p, struct stat* s, int f) {
        return Fails("Fstatat") ? -1 : RealFileSystem.Fstatat(d, p, s, f);
    };
    calls.Readlinkat = [](int d, const char* p, char* b, std::size_t n) -> ssize_t {
        return Fails("Readlinkat") ? -1 : RealFileSystem.Readlinkat(d, p, b, n);
    };
    calls.Fchmod = [](int fd, mode_t m) {
        return Fails("Fchmod") ? -1 : RealFileSystem.Fchmod(fd, m);
    };
    calls.Fchown = [](int fd, uid_t u, gid_t g) {
        return Fails("Fchown") ? -1 : RealFileSystem.Fchown(fd, u, g);
    };
    calls.Renameat = [](int d, const char* a, int e, const char* b) {
        return Fails("Renameat") ? -1 : RealFileSystem.Renameat(d, a, e, b);
    };
    calls.Unlinkat = [](int d, const char* p, int f) {
        return Fails("Unlinkat") ? -1 : RealFileSystem.Unlinkat(d, p, f);
    };
    calls.Flock = [](int fd, int op) { return Fails("Flock") ? -1 : RealFileSystem.Flock(fd, op); };
    calls.Fallocate = [](int fd, off_t o, off_t l) {
        return Fails("Fallocate") ? -1 : RealFileSystem.Fallocate(fd, o, l);
    };
    calls.Ftruncate = [](int fd, off_t l) {
        return Fails("Ftruncate") ? -1 : RealFileSystem.Ftruncate(fd, l);
    };
    calls.FdOpenDir = [](int fd) -> DIR* {
        return Fails("FdOpenDir") ? nullptr : RealFileSystem.FdOpenDir(fd);
    };
    calls.ReadDir = [](DIR* d) -> dirent* {
        return Fails("ReadDir") ? nullptr : RealFileSystem.ReadDir(d);
    };
    calls.CloseDir = [](DIR* d) {
        Fails("CloseDir");
        return RealFileSystem.CloseDir(d);
    };
    return calls;
}

class SafeFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Start({});
        FileSystem = FaultyCalls();
    }
    void TearDown() override {
        FileSystem = RealFileSystem;
        ReleaseFileLock(Locked);
        if (Dir >= 0) {
            ::close(Dir);
        }
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The test folder, opened as the game opens a ranking's folder.
    int OpenDir() {
        if (Dir < 0) {
            const char* name = nullptr;
            Dir = OpenFolderOf("OUT", name);
        }
        return Dir;
    }
    // OUT locked as a save locks the ranking.
    int LockOut() {
        ReleaseFileLock(Locked);
        int err = 0;
        EXPECT_EQ(LockFileExclusive(OpenDir(), "OUT", 100, false, Locked, err),
                  LockOutcome::Locked);
        return Locked;
    }

    TempFolder Folder;
    int Dir = -1;
    int Locked = -1;
};

constexpr SafeWriteOptions Game = {.TempSuffix = ".new-XXXXXX",
                                   .RefuseReadOnly = true,
                                   .StreamNonRegular = false,
                                   .FollowLink = false,
                                   .InPlaceFallback = true};
constexpr SafeWriteOptions Tool = {.TempSuffix = ".new-XXXXXX",
                                   .RefuseReadOnly = false,
                                   .StreamNonRegular = true,
                                   .FollowLink = true,
                                   .InPlaceFallback = false};

// What one call failing does to a write.
struct CallCase {
    std::string Call;  // as logged: "Name #n"
    WriteStep Step;    // WriteStep::None: the write still succeeds
    std::string Left;  // OUT's bytes afterwards
};

// Runs write once to log its calls, which must be exactly those of cases, then once for each
// call failing in turn: the step is told, OUT holds what the case says and nothing is left behind.
void EachCallFailingInTurn(const std::function<void()>& setUp,
                           const std::function<WriteResult()>& write,
                           const std::vector<CallCase>& cases, const char* what) {
    setUp();
    Start({});
    EXPECT_TRUE(write().Ok()) << what;
    std::vector<std::string> calls;
    for (const std::string& call : Log) {
        calls.push_back(call.substr(0, call.find(" of the folder")));
    }
    std::vector<std::string> expected;
    for (const CallCase& c : cases) {
        expected.push_back(c.Call);
    }
    ASSERT_EQ(calls, expected) << what << ": the write's calls";
    for (const CallCase& c : cases) {
        setUp();
        std::string name = c.Call.substr(0, c.Call.find(' '));
        int at = std::stoi(c.Call.substr(c.Call.find('#') + 1));
        static std::string held;  // Fault keeps a pointer
        held = name;
        Start({held.c_str(), at, ENOSPC});
        WriteResult result = write();
        EXPECT_EQ(result.Failed, c.Step) << what << ", " << c.Call << " failing";
        if (c.Step != WriteStep::None && c.Step != WriteStep::Replaced) {
            EXPECT_EQ(result.Error, ENOSPC) << what << ", " << c.Call << " failing";
        }
        std::string left;
        {
            std::ifstream in("OUT", std::ios::binary);
            left.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(left, c.Left) << what << ", " << c.Call << " failing";
        for (const auto& entry : fs::directory_iterator(".")) {
            std::string file = entry.path().filename().string();
            EXPECT_TRUE(file == "OUT" || file == "OUT.link")
                << what << ", " << c.Call << " failing left " << file;
        }
    }
}

// A replace by path, as the tool writes its output: each call failing in turn keeps the old file
// whole and leaves no temporary file; the calls after the rename change nothing.
TEST_F(SafeFileWriterTest, EachFailingCallOfAReplaceByPathKeepsTheOldFile) {
    const std::string old = "old bytes";
    EachCallFailingInTurn([&] { Folder.Write("OUT", old); },
                          [] { return WriteFileSafely("OUT", "new bytes", Tool); },
                          {
                              {"Fstatat #1", WriteStep::None, "new bytes"},  // /dev/fd/N or not
                              {"Openat #1", WriteStep::CreateTemp, old},     // the folder
                              {"Fstatat #2", WriteStep::Resolve, old},       // a link to follow?
                              {"Fstatat #3", WriteStep::Resolve, old},       // what is there
                              {"Openat #2", WriteStep::CreateTemp, old},
                              {"Fstat #1", WriteStep::Permissions, old},
                              {"Fchmod #1", WriteStep::Permissions, old},
                              {"Write #1", WriteStep::Write, old},
                              {"Fsync #1", WriteStep::Sync, old},
                              {"Close #1", WriteStep::Close, old},
                              {"Renameat #1", WriteStep::Replace, old},
                              {"Fsync #2", WriteStep::None, "new bytes"},  // the folder
                              {"Close #2", WriteStep::None, "new bytes"},  // the folder
                          },
                          "the tool's replace");
}

// The game's save of the file it locked, by name in the folder it opened: the same, with the
// read-only probe and the checks that the name still stands for the locked file.
TEST_F(SafeFileWriterTest, EachFailingCallOfALockedReplaceKeepsTheOldFile) {
    const std::string old = "old bytes";
    EachCallFailingInTurn(
        [&] {
            Folder.Write("OUT", old);
            FileSystem = RealFileSystem;
            LockOut();
            FileSystem = FaultyCalls();
        },
        [&] { return WriteFileAt(Dir, "OUT", "new bytes", Game, Locked); },
        {
            {"Fstatat #1", WriteStep::Resolve, old},  // what is there
            {"Fstat #1", WriteStep::Resolve, old},    // the locked file
            {"Openat #1", WriteStep::ReadOnly, old},  // the probe for read-only
            {"Fstat #2", WriteStep::ReadOnly, old},
            {"Close #1", WriteStep::None, "new bytes"},
            {"Openat #2", WriteStep::CreateTemp, old},
            {"Fstat #3", WriteStep::Permissions, old},
            {"Fchmod #1", WriteStep::Permissions, old},
            {"Write #1", WriteStep::Write, old},
            {"Fsync #1", WriteStep::Sync, old},
            {"Close #2", WriteStep::Close, old},
            {"Fstatat #2", WriteStep::Replaced, old},  // the name still the locked file?
            {"Fstat #4", WriteStep::Replaced, old},
            {"Renameat #1", WriteStep::Replace, old},
            {"Fsync #2", WriteStep::None, "new bytes"},  // the folder
        },
        "the game's replace");
}

// The in-place rewrite of the locked file (it has another hard link): a failure before the first
// byte changes nothing; after it, it is told.
TEST_F(SafeFileWriterTest, EachFailingCallOfAnInPlaceRewrite) {
    const std::string old = "old bytes, the longer ones";
    EachCallFailingInTurn(
        [&] {
            fs::remove("OUT.link");
            Folder.Write("OUT", old);
            fs::create_hard_link("OUT", "OUT.link");
            FileSystem = RealFileSystem;
            LockOut();
            FileSystem = FaultyCalls();
        },
        [&] { return WriteFileAt(Dir, "OUT", "new bytes", Game, Locked); },
        {
            {"Fstatat #1", WriteStep::Resolve, old},
            {"Fstat #1", WriteStep::Resolve, old},
            {"Openat #1", WriteStep::ReadOnly, old},
            {"Fstat #2", WriteStep::ReadOnly, old},
            {"Close #1", WriteStep::None, "new bytes"},
            {"Openat #2", WriteStep::Open, old},  // the file itself, for writing
            {"Fstat #3", WriteStep::Open, old},
            {"Fallocate #1", WriteStep::Reserve, old},
            {"Write #1", WriteStep::Write, old},
            {"Fsync #1", WriteStep::Sync, "new bytes, the longer ones"},
            {"Ftruncate #1", WriteStep::Truncate, "new bytes, the longer ones"},
            {"Fsync #2", WriteStep::Truncate, "new bytes"},
            {"Close #2", WriteStep::Close, "new bytes"},
        },
        "the in-place rewrite");
}

// The rename is made durable: the folder is synced after it, as the last step of a replace.
TEST_F(SafeFileWriterTest, TheFolderIsSyncedAfterTheRename) {
    for (bool locked : {false, true}) {
        Folder.Write("OUT", "old bytes");
        if (locked) {
            LockOut();
        }
        Start({});
        WriteResult result = locked ? WriteFileAt(OpenDir(), "OUT", "new", Game, Locked)
                                    : WriteFileSafely("OUT", "new", Tool);
        ASSERT_TRUE(result.Ok());
        auto rename = std::find(Log.begin(), Log.end(), "Renameat #1");
        ASSERT_NE(rename, Log.end());
        EXPECT_NE(std::find_if(rename, Log.end(),
                               [](const std::string& call) {
                                   return call.find("of the folder") != std::string::npos;
                               }),
                  Log.end())
            << (locked ? "locked" : "by path") << ": no fsync of the folder after the rename";
    }
}

// The temporary file has the suffix's shape, with random characters for its X's, and a name that
// another file already has is passed over.
TEST_F(SafeFileWriterTest, TemporaryNamesAreNewAndRandom) {
    Folder.Write("OUT", "old bytes");
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        Start({});
        ASSERT_TRUE(WriteFileSafely("OUT", "new", Tool).Ok());
        made.push_back(LastCreated);
        EXPECT_TRUE(std::regex_match(LastCreated, std::regex("OUT\\.new-[A-Za-z0-9]{6}")))
            << LastCreated;
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[1], made[2]);

    Start({"Openat", 2, EEXIST});  // the first name is taken: the next one is tried
    EXPECT_TRUE(WriteFileSafely("OUT", "newer", Tool).Ok());
    EXPECT_EQ(Folder.Read("OUT"), "newer");
    FileSystem.Openat = [](int d, const char* p, int f, mode_t m) {
        if ((f & O_CREAT) != 0) {
            errno = EEXIST;
            return -1;
        }
        return RealFileSystem.Openat(d, p, f, m);
    };
    WriteResult result = WriteFileSafely("OUT", "newest", Tool);
    EXPECT_EQ(result.Failed, WriteStep::CreateTemp);
    EXPECT_EQ(result.Error, EEXIST);
    EXPECT_EQ(Names(), std::vector<std::string>{"OUT"});
}

// Where the new file cannot take the old owner, the game rewrites in place and the tool writes
// a file of its own.
TEST_F(SafeFileWriterTest, OwnerThatCannotBeKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file another owner to begin with";
    }
    Folder.Write("OUT", "old bytes, longer than the new");
    ASSERT_EQ(::chown("OUT", 64201, 64201), 0);
    struct stat before {};
    ::stat("OUT", &before);
    int locked = LockOut();
    Start({"Fchown", 1, EPERM});
    WriteResult result = WriteFileAt(Dir, "OUT", "new bytes", Game, locked);
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(result.InPlace);
    struct stat after {};
    ::stat("OUT", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 64201u);
    EXPECT_EQ(Folder.Read("OUT"), "new bytes");
    EXPECT_EQ(Names(), std::vector<std::string>{"OUT"});

    Start({"Fchown", 1, EPERM});
    result = WriteFileSafely("OUT", "tool bytes", Tool);
    EXPECT_TRUE(result.Ok());
    EXPECT_FALSE(result.InPlace);
    EXPECT_EQ(Folder.Read("OUT"), "tool bytes");
}

// A folder that takes no new file: the game rewrites the file in place.
TEST_F(SafeFileWriterTest, FolderThatTakesNoNewFile) {
    for (int err : {EACCES, EPERM, EROFS, ENAMETOOLONG}) {
        Folder.Write("OUT", "old bytes, the longer ones");
        int locked = LockOut();
        Start({"Openat", 2, err});  // the temporary file, after the probe
        WriteResult result = WriteFileAt(Dir, "OUT", "new bytes", Game, locked);
        EXPECT_TRUE(result.Ok()) << err;
        EXPECT_TRUE(result.InPlace) << err;
        EXPECT_EQ(Folder.Read("OUT"), "new bytes") << err;
    }
    Folder.Write("OUT", "old");
    int locked = LockOut();
    Start({"Openat", 2, ENOSPC});
    EXPECT_EQ(WriteFileAt(Dir, "OUT", "new", Game, locked).Failed, WriteStep::CreateTemp);
    EXPECT_EQ(Folder.Read("OUT"), "old");
}

// A name that is a symbolic link is never written by the game, wherever it points; the tool
// follows links, each read once through the folder that holds it, to the file they end at.
TEST_F(SafeFileWriterTest, LinksAreNeverWrittenThrough) {
    TempFolder outside;
    fs::current_path(Folder.Path());
    outside.Write("target", "elsewhere");
    fs::create_directory("inside");
    Folder.Write("inside/target", "here");
    fs::create_symlink(outside.Path() + "/target", "OUT");
    fs::create_symlink("inside/target", "NEAR");
    fs::create_symlink("NEAR", "CHAIN");
    fs::create_symlink("missing/target", "DANGLING");
    fs::create_symlink("inside/new", "NEW");
    fs::create_symlink("LOOP", "LOOP");

    for (const char* name : {"OUT", "NEAR", "CHAIN", "DANGLING", "NEW", "LOOP"}) {
        WriteResult result = WriteFileSafely(name, "new", Game);
        EXPECT_EQ(result.Failed, WriteStep::IsLink) << name;
        EXPECT_EQ(result.Error, ELOOP) << name;
        EXPECT_EQ(WriteFileAt(OpenDir(), name, "new", Game).Failed, WriteStep::IsLink) << name;
        EXPECT_TRUE(fs::is_symlink(name)) << name;
    }
    EXPECT_EQ(outside.Read("target"), "elsewhere");
    EXPECT_EQ(Folder.Read("inside/target"), "here");
    EXPECT_FALSE(Folder.Exists("inside/new"));

    // The tool, as its user asked.
    EXPECT_TRUE(WriteFileSafely("OUT", "tool", Tool).Ok());
    EXPECT_EQ(outside.Read("target"), "tool");
    EXPECT_TRUE(WriteFileSafely("CHAIN", "chained", Tool).Ok());
    EXPECT_EQ(Folder.Read("inside/target"), "chained");
    EXPECT_TRUE(WriteFileSafely("NEW", "made", Tool).Ok()) << "a link to a file not made yet";
    EXPECT_EQ(Folder.Read("inside/new"), "made");
    WriteResult result = WriteFileSafely("DANGLING", "x", Tool);
    EXPECT_EQ(result.Failed, WriteStep::Resolve);
    EXPECT_EQ(result.Error, ENOENT);
    result = WriteFileSafely("LOOP", "x", Tool);
    EXPECT_EQ(result.Failed, WriteStep::Resolve);
    EXPECT_EQ(result.Error, ELOOP);
    for (const char* name : {"OUT", "NEAR", "CHAIN", "NEW"}) {
        EXPECT_TRUE(fs::is_symlink(name)) << name << ": the link stays";
    }
    EXPECT_EQ(outside.Read("target"), "tool");
    Start({"Readlinkat", 2, EIO});  // the first is the look for /dev/fd/N
    EXPECT_EQ(WriteFileSafely("NEAR", "x", Tool).Failed, WriteStep::Resolve);
    EXPECT_EQ(Folder.Read("inside/target"), "chained");
}

// Another user acting between two steps of the game's save: the name is given another file, or
// a link to a file outside, while the bytes are written. The save writes nothing but its own
// temporary file, which it removes, and tells it; no other file changes.
TEST_F(SafeFileWriterTest, ANameChangedDuringTheSaveIsNeverWrittenThrough) {
    TempFolder outside;
    fs::current_path(Folder.Path());
    outside.Write("private", "private bytes");
    const std::string privatePath = outside.Path() + "/private";
    struct Case {
        const char* What;
        bool HardLink;  // the in-place rewrite
        Meddle When;    // the other user's move
        WriteStep Told;
        const char* Ranking;  // what OUT.real (the locked file) holds afterwards
    };
    auto swapInOther = [] {
        std::ofstream("OTHER") << "other bytes";
        ::rename("OUT", "OUT.real");
        ::rename("OTHER", "OUT");
    };
    auto swapInLink = [privatePath] {
        ::rename("OUT", "OUT.real");
        ::symlink(privatePath.c_str(), "OUT");
    };
    Case cases[] = {
        {"another file, while the temporary file is written",
         false,
         {"Write", 1, swapInOther},
         WriteStep::Replaced,
         "old bytes"},
        {"a link, while the temporary file is written",
         false,
         {"Write", 1, swapInLink},
         WriteStep::Replaced,
         "old bytes"},
        {"another file, before the look",
         false,
         {"Fstatat", 1, swapInOther},
         WriteStep::Replaced,
         "old bytes"},
        {"a link, before the look",
         false,
         {"Fstatat", 1, swapInLink},
         WriteStep::IsLink,
         "old bytes"},
        {"another file, before the file is opened in place",
         true,
         {"Openat", 2, swapInOther},
         WriteStep::Replaced,
         "old bytes"},
        {"a link, before the file is opened in place",
         true,
         {"Openat", 2, swapInLink},
         WriteStep::IsLink,
         "old bytes"},
        {"a link, before the read-only probe",
         false,
         {"Openat", 1, swapInLink},
         WriteStep::IsLink,
         "old bytes"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : Names()) {
            fs::remove(name);
        }
        Folder.Write("OUT", "old bytes");
        if (c.HardLink) {
            fs::create_hard_link("OUT", "OUT.link");
        }
        int locked = LockOut();
        Start({});
        Meddler = c.When;
        WriteResult result = WriteFileAt(OpenDir(), "OUT", "new bytes", Game, locked);
        EXPECT_EQ(result.Failed, c.Told) << c.What;
        EXPECT_EQ(Folder.Read("OUT.real"), c.Ranking) << c.What;
        EXPECT_EQ(outside.Read("private"), "private bytes") << c.What;
        if (!fs::is_symlink("OUT")) {
            EXPECT_EQ(Folder.Read("OUT"), "other bytes") << c.What;
        }
        std::vector<std::string> expected = {"OUT", "OUT.real"};
        if (c.HardLink) {
            expected.push_back("OUT.link");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(), expected) << c.What;
        ReleaseFileLock(Locked);
    }
}

TEST_F(SafeFileWriterTest, ReadOnlyTargetIsRefusedByTheGameOnly) {
    Folder.Write("OUT", "old");
    ::chmod("OUT", 0444);
    WriteResult result = WriteFileSafely("OUT", "new", Game);
    EXPECT_EQ(result.Failed, WriteStep::ReadOnly);
    EXPECT_EQ(Folder.Read("OUT"), "old");
    EXPECT_TRUE(WriteFileSafely("OUT", "new", Tool).Ok());
    EXPECT_EQ(Folder.Read("OUT"), "new");
    struct stat info {};
    ::stat("OUT", &info);
    EXPECT_EQ(info.st_mode & 07777, 0444u) << "the mode is kept";
}

TEST_F(SafeFileWriterTest, LockAndItsFailures) {
    Folder.Write("OUT", "bytes");
    int dir = OpenDir();
    int fd = -1, err = 0;
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::Locked);
    int other = -1;
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, other, err), LockOutcome::TimedOut);
    ReleaseFileLock(fd);
    EXPECT_EQ(fd, -1);

    Start({"Flock", 1, ENOLCK});
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::Failed);
    EXPECT_EQ(err, ENOLCK);
    EXPECT_EQ(fd, -1);
    Start({"Fstat", 1, EOVERFLOW});
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::NotPlainFile);
    EXPECT_EQ(err, EOVERFLOW);
    EXPECT_EQ(LockFileExclusive(dir, "MISSING", 100, false, fd, err), LockOutcome::Missing);
    EXPECT_EQ(LockFileExclusive(dir, "MISSING", 100, true, fd, err), LockOutcome::Locked);
    EXPECT_EQ(Folder.Read("MISSING"), "");
    ReleaseFileLock(fd);
    Start({"Openat", 2, ENOSPC});  // the create after the open found nothing
    EXPECT_EQ(LockFileExclusive(dir, "NEW", 100, true, fd, err), LockOutcome::Failed);
    EXPECT_EQ(err, ENOSPC);
    Start({"Fstatat", 1, EIO});  // the look after the lock
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::Failed);
    EXPECT_EQ(err, EIO);
    EXPECT_EQ(fd, -1);

    // Not a plain file: a folder, and a link (never followed, wherever it points).
    fs::create_directory("FOLDER");
    errno = ENOSPC;  // what an earlier call may have left
    EXPECT_EQ(LockFileExclusive(dir, "FOLDER", 100, true, fd, err), LockOutcome::NotPlainFile);
    EXPECT_EQ(err, EINVAL);
    fs::create_symlink("OUT", "LINK");
    EXPECT_EQ(LockFileExclusive(dir, "LINK", 100, true, fd, err), LockOutcome::IsLink);
    EXPECT_EQ(err, ELOOP);
    EXPECT_EQ(fd, -1);

    // A file replaced while the lock was awaited: the lock is taken on the new one.
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::Locked);
    Folder.Write("NEXT", "next");
    ASSERT_EQ(::rename("NEXT", "OUT"), 0);
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, other, err), LockOutcome::Locked)
        << "the old file's lock does not hold the new one";
    struct stat locked {
    }, now{};
    ::fstat(other, &locked);
    ::stat("OUT", &now);
    EXPECT_EQ(locked.st_ino, now.st_ino);
    ReleaseFileLock(other);
    ReleaseFileLock(fd);

    // The name swapped for a link just as the lock is taken: the look after it sees the link.
    Start({});
    Meddler = {"Flock", 1, [] {
                   ::rename("OUT", "OUT.real");
                   ::symlink("OUT.real", "OUT");
               }};
    EXPECT_EQ(LockFileExclusive(dir, "OUT", 100, false, fd, err), LockOutcome::IsLink);
    EXPECT_EQ(fd, -1);
}

TEST_F(SafeFileWriterTest, StaleFilesOnlyOfTheTargetAndOldEnough) {
    Folder.Write("OUT", "bytes");
    timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    for (const char* name : {"OUT.new-AAAAAA", "OUT.new-BBBBBB", "OUT.new-CCCCCCC",
                             "OTHER.new-DDDDDD", "OUT.new-EEEEEE"}) {
        Folder.Write(name, "x");
        if (std::string(name) != "OUT.new-EEEEEE") {
            ASSERT_EQ(::utimensat(AT_FDCWD, name, old, 0), 0);
        }
    }
    fs::create_symlink("OUT", "OUT.new-FFFFFF");  // a link is never removed
    ASSERT_EQ(::utimensat(AT_FDCWD, "OUT.new-FFFFFF", old, AT_SYMLINK_NOFOLLOW), 0);
    int dir = OpenDir();
    for (Fault fault : {Fault{"Openat"}, Fault{"FdOpenDir"}, Fault{"ReadDir"}}) {
        Start(fault);
        RemoveStaleTempFiles(dir, "OUT", ".new-XXXXXX", 60);
        EXPECT_EQ(Names().size(), 7u) << fault.Call << " failing: nothing removed";
    }
    Start({"Unlinkat", 1});
    RemoveStaleTempFiles(dir, "OUT", ".new-XXXXXX", 60);
    EXPECT_EQ(Names().size(), 6u) << "one removal failed, the other went ahead";
    Start({});
    RemoveStaleTempFiles(dir, "OUT", ".new-XXXXXX", 60);
    EXPECT_EQ(Names(), (std::vector<std::string>{"OTHER.new-DDDDDD", "OUT", "OUT.new-CCCCCCC",
                                                 "OUT.new-EEEEEE", "OUT.new-FFFFFF"}));
}

TEST_F(SafeFileWriterTest, StreamsAreWrittenInPlace) {
    // This process's own standard output, given as /dev/fd/N, is written where it points.
    Folder.Write("log", "kept\n");
    int fd = ::open("log", O_WRONLY | O_APPEND | O_CLOEXEC);
    std::string name = "/dev/fd/" + std::to_string(fd);
    EXPECT_TRUE(WriteFileSafely(name.c_str(), "added\n", Tool).Ok());
    ::close(fd);
    EXPECT_EQ(Folder.Read("log"), "kept\nadded\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"log"});
    // The game takes no stream.
    EXPECT_EQ(WriteFileSafely("/dev/null", "x", Game).Failed, WriteStep::NotPlainFile);
    EXPECT_TRUE(WriteFileSafely("/dev/null", "x", Tool).Ok());
    fs::create_directory("dir");
    EXPECT_EQ(WriteFileSafely("dir", "x", Tool).Failed, WriteStep::IsFolder);
    EXPECT_EQ(WriteFileSafely("dir/", "x", Tool).Failed, WriteStep::IsFolder);
}

TEST(WriteEverything, ShortWritesAndInterruptions) {
    static int call = 0;
    static std::string got;
    call = 0;
    got.clear();
    auto stutter = [](int, const void* bytes, std::size_t size) -> ssize_t {
        ++call;
        if (call % 3 == 1) {
            errno = EINTR;
            return -1;
        }
        std::size_t n = size < 2 ? size : 2;
        got.append(static_cast<const char*>(bytes), n);
        return static_cast<ssize_t>(n);
    };
    std::size_t written = 0;
    EXPECT_TRUE(WriteEverything(stutter, 1, "abcdefg", nullptr, &written));
    EXPECT_EQ(got, "abcdefg");
    EXPECT_EQ(written, 7u);
    int err = 0;
    auto nothing = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    EXPECT_FALSE(WriteEverything(nothing, 1, "abc", &err, &written));
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(written, 0u);
}

}  // namespace
