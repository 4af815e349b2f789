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

bool Fails(const char* call) {
    if (std::strcmp(Inject.Call, call) != 0 || ++Calls != Inject.At) {
        return false;
    }
    errno = Inject.Error;
    return true;
}

// Every entry of the table, each able to fail.
FileSystemCalls FaultyCalls() {
    FileSystemCalls calls = RealFileSystem;
    calls.Open = [](const char* p, int f, mode_t m) {
        return Fails("Open") ? -1 : RealFileSystem.Open(p, f, m);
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
    calls.Fsync = [](int fd) { return Fails("Fsync") ? -1 : RealFileSystem.Fsync(fd); };
    calls.Fstat = [](int fd, struct stat* s) {
        return Fails("Fstat") ? -1 : RealFileSystem.Fstat(fd, s);
    };
    calls.Stat = [](const char* p, struct stat* s) {
        return Fails("Stat") ? -1 : RealFileSystem.Stat(p, s);
    };
    calls.Lstat = [](const char* p, struct stat* s) {
        return Fails("Lstat") ? -1 : RealFileSystem.Lstat(p, s);
    };
    calls.Realpath = [](const char* p, char* r) -> char* {
        return Fails("Realpath") ? nullptr : RealFileSystem.Realpath(p, r);
    };
    calls.MakeTemp = [](char* p) { return Fails("MakeTemp") ? -1 : RealFileSystem.MakeTemp(p); };
    calls.Fchmod = [](int fd, mode_t m) {
        return Fails("Fchmod") ? -1 : RealFileSystem.Fchmod(fd, m);
    };
    calls.Fchown = [](int fd, uid_t u, gid_t g) {
        return Fails("Fchown") ? -1 : RealFileSystem.Fchown(fd, u, g);
    };
    calls.Rename = [](const char* a, const char* b) {
        return Fails("Rename") ? -1 : RealFileSystem.Rename(a, b);
    };
    calls.Unlink = [](const char* p) { return Fails("Unlink") ? -1 : RealFileSystem.Unlink(p); };
    calls.Flock = [](int fd, int op) { return Fails("Flock") ? -1 : RealFileSystem.Flock(fd, op); };
    calls.Fallocate = [](int fd, off_t o, off_t l) {
        return Fails("Fallocate") ? -1 : RealFileSystem.Fallocate(fd, o, l);
    };
    calls.Ftruncate = [](int fd, off_t l) {
        return Fails("Ftruncate") ? -1 : RealFileSystem.Ftruncate(fd, l);
    };
    calls.OpenDir = [](const char* p) -> DIR* {
        return Fails("OpenDir") ? nullptr : RealFileSystem.OpenDir(p);
    };
    return calls;
}

class SafeFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Inject = Fault{};
        Calls = 0;
        FileSystem = FaultyCalls();
    }
    void TearDown() override { FileSystem = RealFileSystem; }

    void Fail(Fault fault) {
        Inject = fault;
        Calls = 0;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder Folder;
};

constexpr SafeWriteOptions Game = {.TempSuffix = ".new-XXXXXX",
                                   .RefuseReadOnly = true,
                                   .StreamNonRegular = false,
                                   .StayInFolder = true,
                                   .InPlaceFallback = true};
constexpr SafeWriteOptions Tool = {.TempSuffix = ".new-XXXXXX",
                                   .RefuseReadOnly = false,
                                   .StreamNonRegular = true,
                                   .StayInFolder = false,
                                   .InPlaceFallback = false};

// Each call of a replacing write failing once: the step is told, the old file is whole and no
// temporary file is left (except where removing it is what failed).
TEST_F(SafeFileWriterTest, EachFailingCallOfAReplaceKeepsTheOldFile) {
    struct Case {
        Fault fault;
        WriteStep step;
        std::vector<std::string> names;  // besides OUT
    } cases[] = {
        {{"Stat"}, WriteStep::Resolve, {}},
        {{"MakeTemp", 1, ENOSPC}, WriteStep::CreateTemp, {}},
        {{"Fstat"}, WriteStep::Permissions, {}},
        {{"Fchmod"}, WriteStep::Permissions, {}},
        {{"Write", 1, ENOSPC}, WriteStep::Write, {}},
        {{"Fsync"}, WriteStep::Sync, {}},
        {{"Close"}, WriteStep::Close, {}},
        {{"Rename", 1, EXDEV}, WriteStep::Replace, {}},
    };
    for (const Case& c : cases) {
        Folder.Write("OUT", "old bytes");
        Fail(c.fault);
        WriteResult result = WriteFileSafely("OUT", "new bytes", Tool);
        EXPECT_EQ(result.Failed, c.step) << c.fault.Call;
        EXPECT_EQ(result.Error, c.fault.Error) << c.fault.Call;
        EXPECT_EQ(Folder.Read("OUT"), "old bytes") << c.fault.Call;
        EXPECT_EQ(Names(), std::vector<std::string>{"OUT"}) << c.fault.Call;
    }

    // Removing the temporary file after a failed rename fails too: the old file is still whole.
    Fail({"Rename"});
    FileSystem.Unlink = [](const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(WriteFileSafely("OUT", "new bytes", Tool).Failed, WriteStep::Replace);
    EXPECT_EQ(Folder.Read("OUT"), "old bytes");
    EXPECT_EQ(Names().size(), 2u) << "the temporary file could not be removed";
}

// The folder sync after the rename (its open, its fsync, its close) failing changes nothing: the
// file is already whole in its place.
TEST_F(SafeFileWriterTest, FolderSyncFailureStillWrites) {
    for (Fault fault : {Fault{"Open", 1}, Fault{"Fsync", 2}, Fault{"Close", 2}}) {
        Folder.Write("OUT", "old bytes");
        Fail(fault);
        EXPECT_TRUE(WriteFileSafely("OUT", "new bytes", Tool).Ok()) << fault.Call;
        EXPECT_EQ(Folder.Read("OUT"), "new bytes") << fault.Call;
        EXPECT_EQ(Names(), std::vector<std::string>{"OUT"}) << fault.Call;
    }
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
    Fail({"Fchown", 1, EPERM});
    WriteResult result = WriteFileSafely("OUT", "new bytes", Game);
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(result.InPlace);
    struct stat after {};
    ::stat("OUT", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 64201u);
    EXPECT_EQ(Folder.Read("OUT"), "new bytes");

    Fail({"Fchown", 1, EPERM});
    result = WriteFileSafely("OUT", "tool bytes", Tool);
    EXPECT_TRUE(result.Ok());
    EXPECT_FALSE(result.InPlace);
    EXPECT_EQ(Folder.Read("OUT"), "tool bytes");
}

// The in-place rewrite: a failure before the first byte changes nothing; after it, it is told.
TEST_F(SafeFileWriterTest, InPlaceRewriteFailures) {
    struct Case {
        Fault fault;
        WriteStep step;
        bool changed;
        const char* left;
    } cases[] = {
        {{"Open", 2, EACCES}, WriteStep::Open, false, "old bytes, the longer ones"},
        {{"Fstat", 1}, WriteStep::Open, false, "old bytes, the longer ones"},
        {{"Fallocate", 1, ENOSPC}, WriteStep::Reserve, false, "old bytes, the longer ones"},
        {{"Write", 1, EFBIG}, WriteStep::Write, false, "old bytes, the longer ones"},
        {{"Fsync", 1}, WriteStep::Sync, true, "new bytes, the longer ones"},
        {{"Ftruncate", 1}, WriteStep::Truncate, true, "new bytes, the longer ones"},
        {{"Close", 2}, WriteStep::Close, true, "new bytes"},
    };
    for (const Case& c : cases) {
        Folder.Write("OUT", "old bytes, the longer ones");
        FileSystem.MakeTemp = [](char*) {
            errno = EACCES;
            return -1;
        };
        Fail(c.fault);
        WriteResult result = WriteFileSafely("OUT", "new bytes", Game);
        EXPECT_EQ(result.Failed, c.step) << c.fault.Call;
        EXPECT_TRUE(result.InPlace) << c.fault.Call;
        EXPECT_EQ(result.OldContentChanged, c.changed) << c.fault.Call;
        EXPECT_EQ(Folder.Read("OUT"), c.left) << c.fault.Call;
        FileSystem = FaultyCalls();
    }
}

TEST_F(SafeFileWriterTest, LinksOutOfTheFolder) {
    TempFolder outside;
    fs::current_path(Folder.Path());
    outside.Write("target", "elsewhere");
    fs::create_directory("inside");
    Folder.Write("inside/target", "here");
    fs::create_symlink(outside.Path() + "/target", "OUT");
    fs::create_symlink("inside/target", "NEAR");
    fs::create_symlink("missing/target", "DANGLING");
    EXPECT_TRUE(LinksOutsideItsFolder("OUT"));
    EXPECT_FALSE(LinksOutsideItsFolder("NEAR"));
    EXPECT_TRUE(LinksOutsideItsFolder("DANGLING")) << "a link that cannot be followed";
    EXPECT_FALSE(LinksOutsideItsFolder("inside/target")) << "not a link";

    EXPECT_EQ(WriteFileSafely("OUT", "new", Game).Failed, WriteStep::LinksOutside);
    EXPECT_EQ(outside.Read("target"), "elsewhere");
    EXPECT_TRUE(WriteFileSafely("NEAR", "new", Game).Ok());
    EXPECT_EQ(Folder.Read("inside/target"), "new");
    EXPECT_TRUE(fs::is_symlink("NEAR"));
    // The tool follows a link anywhere, as its user asked.
    EXPECT_TRUE(WriteFileSafely("OUT", "tool", Tool).Ok());
    EXPECT_EQ(outside.Read("target"), "tool");

    Fail({"Realpath"});
    EXPECT_TRUE(LinksOutsideItsFolder("NEAR")) << "a link that cannot be resolved is not trusted";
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
    int fd = -1, err = 0;
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, fd, err), LockOutcome::Locked);
    int other = -1;
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, other, err), LockOutcome::TimedOut);
    ReleaseFileLock(fd);
    EXPECT_EQ(fd, -1);

    Fail({"Flock", 1, ENOLCK});
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, fd, err), LockOutcome::Failed);
    EXPECT_EQ(err, ENOLCK);
    EXPECT_EQ(fd, -1);
    Fail({"Fstat"});
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, fd, err), LockOutcome::NotPlainFile);
    EXPECT_EQ(LockFileExclusive("MISSING", 100, false, fd, err), LockOutcome::Missing);
    EXPECT_EQ(LockFileExclusive("MISSING", 100, true, fd, err), LockOutcome::Locked);
    EXPECT_EQ(Folder.Read("MISSING"), "");
    ReleaseFileLock(fd);
    Fail({"Open", 2, ENOSPC});  // the create after the open found nothing
    EXPECT_EQ(LockFileExclusive("NEW", 100, true, fd, err), LockOutcome::Failed);
    EXPECT_EQ(err, ENOSPC);

    // A file replaced while the lock was awaited: the lock is taken on the new one.
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, fd, err), LockOutcome::Locked);
    Folder.Write("NEXT", "next");
    ASSERT_EQ(::rename("NEXT", "OUT"), 0);
    EXPECT_EQ(LockFileExclusive("OUT", 100, false, other, err), LockOutcome::Locked)
        << "the old file's lock does not hold the new one";
    struct stat locked {
    }, now{};
    ::fstat(other, &locked);
    ::stat("OUT", &now);
    EXPECT_EQ(locked.st_ino, now.st_ino);
    ReleaseFileLock(other);
    ReleaseFileLock(fd);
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
    Fail({"OpenDir"});
    RemoveStaleTempFiles("OUT", ".new-XXXXXX", 60);
    EXPECT_EQ(Names().size(), 6u) << "a folder that cannot be listed: nothing removed";
    Fail({"Unlink", 1});
    RemoveStaleTempFiles("OUT", ".new-XXXXXX", 60);
    EXPECT_EQ(Names().size(), 5u) << "one removal failed, the other went ahead";
    Fail({});
    RemoveStaleTempFiles("OUT", ".new-XXXXXX", 60);
    EXPECT_EQ(Names(), (std::vector<std::string>{"OTHER.new-DDDDDD", "OUT", "OUT.new-CCCCCCC",
                                                 "OUT.new-EEEEEE"}));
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
