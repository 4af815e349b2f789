// The safe writer tells of its temporary file: by name as soon as it exists and before a byte
// goes in, and with a null name once it is gone, whether the write succeeded or failed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_calls.h"
#include "common/safe_file_writer.h"
#include "support/temp_folder.h"

namespace {

struct Told {
    std::string Name;  // "" for a null name
    bool Existed;      // the named file was there, empty
};
std::vector<Told> Heard;

void Hear(int folderFd, const char* name) {
    struct stat info {};
    bool there = name != nullptr && ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(info.st_mode) && info.st_size == 0;
    Heard.push_back({name == nullptr ? "" : name, there});
}

const char* FailingCall = "";
// -1 with errno set when call is the one made to fail.
bool Fails(const char* call, int err) {
    if (std::strcmp(FailingCall, call) != 0) {
        return false;
    }
    errno = err;
    return true;
}
FileSystemCalls WithFailing(const char* call) {
    FailingCall = call;
    FileSystemCalls calls = RealFileSystem;
    calls.Write = [](int fd, const void* b, std::size_t n) -> ssize_t {
        return Fails("Write", ENOSPC) ? -1 : RealFileSystem.Write(fd, b, n);
    };
    calls.Fsync = [](int fd) { return Fails("Fsync", EIO) ? -1 : RealFileSystem.Fsync(fd); };
    calls.Renameat = [](int f, const char* a, int t, const char* b) {
        return Fails("Renameat", EXDEV) ? -1 : RealFileSystem.Renameat(f, a, t, b);
    };
    return calls;
}

TEST(SafeWriterTempHook, TellsOfTheFileMadeAndOfItsEndOnSuccessAndOnEveryFailure) {
    TempFolder folder;
    SafeWriteOptions options;
    options.TempFileHook = Hear;
    for (const char* failing : {"", "Write", "Fsync", "Renameat"}) {
        SCOPED_TRACE(std::string("failing: ") + failing);
        Heard.clear();
        FileSystem = WithFailing(failing);
        WriteResult result = WriteFileSafely("OUT.DAT", "new bytes", options);
        FileSystem = RealFileSystem;
        EXPECT_EQ(result.Ok(), *failing == '\0');
        ASSERT_EQ(Heard.size(), 2u);
        EXPECT_EQ(Heard[0].Name.rfind("OUT.DAT.new-", 0), 0u) << Heard[0].Name;
        EXPECT_TRUE(Heard[0].Existed);
        EXPECT_EQ(Heard[1].Name, "");
        EXPECT_FALSE(folder.Exists(Heard[0].Name));
    }
    // Nothing to tell where no temporary file is made: a stream.
    Heard.clear();
    EXPECT_TRUE(
        WriteFileSafely("/dev/null", "bytes", {.StreamNonRegular = true, .TempFileHook = Hear})
            .Ok());
    EXPECT_TRUE(Heard.empty());
}

}  // namespace
